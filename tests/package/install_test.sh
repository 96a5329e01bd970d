#!/usr/bin/env bash
# install_test.sh BUILD_DIR DATA_DIR: `cmake --install` into a scratch prefix puts each
# file in its usual place, and the installed program, run from elsewhere,
# reads the data installed beside it (not the build's, nor the working
# directory's): with that copy's song spoiled it fails, naming that copy.
set -euo pipefail
build=$1
data=$2  # the build's data tree
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/usr" >/dev/null
for f in bin/retrace share/retrace/data/TZL.xm share/man/man1/retrace.1.gz \
         share/bash-completion/completions/retrace share/applications/retrace.desktop \
         share/icons/hicolor/256x256/apps/retrace.png share/doc/retrace/README.md; do
  [ -f "$tmp/usr/$f" ] || fail "$f is not installed"
done
grep -q '^Exec=retrace$' "$tmp/usr/share/applications/retrace.desktop" || fail "the desktop entry does not run retrace"
grep -q '^Icon=retrace$' "$tmp/usr/share/applications/retrace.desktop" || fail "the desktop entry has no icon"
gzip -t "$tmp/usr/share/man/man1/retrace.1.gz" || fail "the manual page is not gzip"

mkdir "$tmp/elsewhere"
cd "$tmp/elsewhere"
"$tmp/usr/bin/retrace" --headless --max-seconds 2 >/dev/null || fail "the installed program did not run"

# A moved install finds its own data; spoil that copy's song.
mv "$tmp/usr" "$tmp/moved"
printf 'not a module' > "$tmp/moved/share/retrace/data/TZL.xm"
if "$tmp/moved/bin/retrace" --headless --max-seconds 2 >/dev/null 2>"$tmp/err"; then
  fail "the program played with a spoiled song: it did not read its installed data"
fi
grep -q "$tmp/moved/bin/../share/retrace/data" "$tmp/err" || fail "the error does not name the installed data: $(cat "$tmp/err")"
# --data still comes first.
"$tmp/moved/bin/retrace" --data "$data" --headless --max-seconds 1 >/dev/null || fail "--data was not used"
echo "install_test: ok"
