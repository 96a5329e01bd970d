// The specialised span routines of the page's build against the general
// routine: the device's span tests, built for wasm by scripts/web.sh, under
// node. The page draws with a wasm SIMD copy of those routines that no
// native build has, so only this run holds it to the general one.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const h = require('./helpers');

const program = process.env.RETRACE_WASM_SPAN_TESTS ||
  path.join(h.root, 'build', 'web-build', 'bin', 'test_spans_wasm.js');

test('the wasm build\'s span routines draw every test state as the general routine does', () => {
  assert.ok(fs.existsSync(program), `no ${program}: run scripts/web.sh`);
  // An emscripten program under a newer node: file paths, not fetch.
  const r = spawnSync(process.execPath, ['--no-experimental-fetch', program], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stdout + r.stderr);
  assert.match(r.stdout, /\[  PASSED  \] \d+ tests?\./);
  assert.doesNotMatch(r.stdout, /FAILED/);
});
