#!/usr/bin/env bash
# The Debian package on this machine: installs with apt-get (its dependencies
# resolved by apt), the installed program plays two seconds from another
# directory with its installed data, and removing it leaves nothing behind.
# Needs root or sudo; run after scripts/package.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
debs=(build/retrace_*.deb)
[ -f "${debs[0]}" ] || { echo "deb_test: no build/retrace_*.deb; run scripts/package.sh" >&2; exit 1; }
sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
fail() { echo "deb_test: $*" >&2; exit 1; }

$sudo apt-get install -y -qq "./${debs[0]}" >/dev/null
trap '$sudo apt-get remove -y -qq retrace >/dev/null' EXIT

[ "$(command -v retrace)" = /usr/bin/retrace ] || fail "retrace is not /usr/bin/retrace"
for f in /usr/share/retrace/data/TZL.xm /usr/share/man/man1/retrace.1.gz \
         /usr/share/bash-completion/completions/retrace /usr/share/applications/retrace.desktop \
         /usr/share/icons/hicolor/256x256/apps/retrace.png /usr/share/doc/retrace/README.md; do
  [ -f "$f" ] || fail "$f is not installed"
done
elsewhere=$(mktemp -d)
(cd "$elsewhere" && retrace --headless --max-seconds 2 >/dev/null) || fail "the installed program did not run"
rmdir "$elsewhere"
if command -v man >/dev/null; then
  [ "$(man -w retrace)" = /usr/share/man/man1/retrace.1.gz ] || fail "man does not find retrace(1)"
fi

trap - EXIT
$sudo apt-get remove -y -qq retrace >/dev/null
[ ! -e /usr/bin/retrace ] && [ ! -e /usr/share/retrace ] || fail "files are left after removal"
echo "deb_test: installed, ran and removed ${debs[0]}"
