// The page in Debian's Chromium: it loads cleanly, draws after the click,
// runs headless frame for frame like the native player, ends on Esc, and
// carries on past a missing data file.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const h = require('./helpers');

let browser, server;
before(async () => {
  assert.ok(fs.existsSync(path.join(h.pageDir, 'retrace.wasm')), `no page in ${h.pageDir}: run scripts/web.sh`);
  server = await h.serve(h.pageDir);
  browser = await h.launch();
});
after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

const ended = (page, ms) => page.waitForFunction(() => Module.page && Module.page.ended, { timeout: ms });

// Clicks the start screen and waits until the show has drawn its first frame.
async function startByClick(page) {
  await page.waitForFunction(() => document.getElementById('overlay').classList.contains('ready'),
                             { timeout: 30000 });
  assert.match(await page.$eval('#overlay', (e) => e.textContent), /click/i);
  await page.click('#overlay');
  await page.waitForFunction(() => Module.page.firstFrameMs >= 0, { timeout: 20000 });
}

test('loads without console errors and asks for a click before any sound', async () => {
  const { page, log } = await h.open(browser, server.url);
  await page.waitForFunction(() => document.getElementById('overlay').classList.contains('ready'),
                             { timeout: 30000 });
  assert.equal(await page.evaluate(() => Module.page.started), 0, 'the show started without a gesture');
  assert.deepEqual(log.errors, []);
  await page.close();
});

test('after the click the letterbox band is lit and the bars are black', async () => {
  const { page, log } = await h.open(browser, server.url);
  await startByClick(page);
  // Scene 1's white knot turns in the band from its first frame on.
  await new Promise((r) => setTimeout(r, 1500));
  const canvas = await page.$('#screen');
  const box = await canvas.boundingBox();
  const shot = h.decodePng(await page.screenshot({ type: 'png' }));
  const scale = box.height / 480;
  const lit = (y0, y1) => {
    let count = 0, total = 0;
    for (let y = Math.ceil(box.y + y0 * scale); y < Math.floor(box.y + y1 * scale); y++) {
      for (let x = Math.ceil(box.x); x < Math.floor(box.x + box.width); x++) {
        const i = (y * shot.width + x) * 4;
        if (shot.rgba[i] + shot.rgba[i + 1] + shot.rgba[i + 2] > 24) count++;
        total++;
      }
    }
    return { count, total };
  };
  // A pixel of margin where the scaling meets the band's edges.
  const top = lit(0, 99), bottom = lit(381, 480), band = lit(101, 379);
  assert.ok(band.total > 0 && top.total > 0 && bottom.total > 0, 'the canvas is on the screenshot');
  assert.equal(top.count, 0, 'lit pixels in the top bar');
  assert.equal(bottom.count, 0, 'lit pixels in the bottom bar');
  assert.ok(band.count > band.total * 0.002, `only ${band.count} of ${band.total} band pixels lit`);
  assert.deepEqual(log.errors, []);
  await page.close();
});

// The first 300 swaps of a scene, run headless in the page and natively with
// the same options, line for line (the trace's time, music position and frame
// digest included).
const traceCases = [
  { name: 'scene 1', query: 'clock=1000&max-seconds=7', args: ['--clock', '1000', '--max-seconds', '7'] },
  { name: 'scene 2 after scene 1 unseen', query: 'start-scene=2&clock=7&max-seconds=40',
    args: ['--start-scene', '2', '--clock', '7', '--max-seconds', '40'], scene: 2 },
];
for (const c of traceCases) {
  test(`headless trace equals the native one: ${c.name}`, async () => {
    const { page, log } = await h.open(browser, `${server.url}?headless&${c.query}`);
    await ended(page, 240000);
    assert.deepEqual(await page.evaluate(() => Module.page.ended.status), 0);
    const native = h.nativeTrace(c.args);
    const swapsOf = (lines) => lines.map((l) => JSON.parse(l)).filter((e) => e.swap !== undefined &&
      (c.scene === undefined || e.scene === c.scene)).slice(0, 300);
    const mine = swapsOf(h.traceLines(log.lines)), theirs = swapsOf(native);
    assert.equal(theirs.length, 300, 'the native run is long enough');
    assert.deepEqual(mine, theirs);
    assert.deepEqual(h.traceLines(log.lines), native, 'every trace line, events too');
    assert.deepEqual(log.errors, []);
    await page.close();
  });
}

// The canvas against the player's own picture of the same moment, pixel for
// pixel: the page ends on its last frame, the swap at 3.0 s, which is the
// player's frame 180 of its 1/60 s frames.
test('the canvas ends on the last frame, widened as the player widens it', async () => {
  const { page, log } = await h.open(browser, `${server.url}?headless&clock=1000&max-seconds=3`);
  await ended(page, 60000);
  const canvas = await page.evaluate(() =>
    Array.from(document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data));
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'retrace-web-frames-'));
  try {
    execFileSync(h.nativePlayer, ['--headless', '--clock', '1000', '--max-seconds', '3.05', '--frames', dir],
                 { stdio: ['ignore', 'ignore', 'inherit'] });
    const png = h.decodePng(fs.readFileSync(path.join(dir, 'frame-000180.png')));
    let differ = 0, lit = 0;
    for (let i = 0; i < 640 * 480 * 4; i++) {
      if (i % 4 === 3) continue;
      if (canvas[i] !== png.rgba[i]) differ++;
      if (canvas[i] > 0) lit++;
    }
    assert.ok(lit > 1000, 'the frame has a picture');
    assert.equal(differ, 0, 'components that differ from the player\'s frame');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  assert.deepEqual(log.errors, []);
  await page.close();
});

test('Esc ends the show and the page says so', async () => {
  const { page, log } = await h.open(browser, server.url);
  await startByClick(page);
  await page.keyboard.press('Escape');
  await ended(page, 10000);
  assert.deepEqual(await page.evaluate(() => Module.page.ended), { status: 0, how: 'Esc' });
  assert.match(await page.$eval('#status', (e) => e.textContent), /show has ended/);
  assert.deepEqual(log.errors, []);
  await page.close();
});

test('without a board the show refuses on the page and ends', async () => {
  const { page, log } = await h.open(browser, `${server.url}?headless&no-accelerator`);
  await ended(page, 30000);
  assert.equal(await page.evaluate(() => Module.page.ended.status), 1);
  assert.match(await page.$eval('#console', (e) => e.textContent),
               /^Error: Sorry, no 3DFX Graphics Accelerator detected\.\.\./);
  assert.equal(h.traceLines(log.lines).filter((l) => l.includes('"swap"')).length, 0, 'a frame was drawn');
  assert.deepEqual(log.errors, []);
  await page.close();
});

test('a query the player would refuse is refused on the page, naming it', async () => {
  const cases = [
    ['max-seconds=1e-9', /max-seconds=1e-9 is not at least one sample/],
    ['max-seconds=0', /max-seconds=0 is not/],
    ['start-scene=9', /start-scene=9 is not a scene from 1 to 8/],
    ['clock=1.5', /clock=1\.5 is not a whole number/],
    // a limit before the chosen scene can begin would show nothing
    ['start-scene=6&max-seconds=10', /scene 6 begins at about [0-9.]+ s of show time, after the end that max-seconds=10/],
    // past the song's bound but before the first frame after it: found at the scene's start, once the
    // scenes before have run unseen (their frames are traced, as the player traces them)
    ['start-scene=2&max-seconds=28.975', /scene 2 begins at 28\.98 s of show time.*give max-seconds more than 28\.98/, true],
  ];
  for (const [query, message, unseenRun] of cases) {
    const { page, log } = await h.open(browser, `${server.url}?headless&${query}`);
    await ended(page, 30000);
    assert.equal(await page.evaluate(() => Module.page.ended.status), 2, query);
    assert.match(await page.$eval('#console', (e) => e.textContent), message, query);
    if (!unseenRun)
      assert.equal(h.traceLines(log.lines).filter((l) => l.includes('"swap"')).length, 0, `${query}: a frame was drawn`);
    await page.close();
  }
});

// The same page, its data packed without one file; served on its own port.
async function withPageWithout(file, body) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'retrace-web-missing-'));
  let own;
  try {
    const data = path.join(dir, 'data');
    fs.cpSync(path.join(h.root, 'build', 'release', 'data'), data, { recursive: true });
    fs.rmSync(path.join(data, file));
    for (const f of ['index.html', 'retrace.js', 'retrace.wasm']) fs.copyFileSync(path.join(h.pageDir, f), path.join(dir, f));
    execFileSync('python3', ['/usr/share/emscripten/tools/file_packager.py', path.join(dir, 'retrace.data'),
                             '--preload', `${data}@/data`, `--js-output=${path.join(dir, 'data.js')}`],
                 { stdio: ['ignore', 'ignore', 'ignore'] });
    own = await h.serve(dir);
    await body(own.url);
  } finally {
    if (own) own.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('a missing data file is reported on the page and the show goes on', async () => {
  await withPageWithout(path.join('Graphics', 'Text2.pcx'), async (url) => {
    const { page, log } = await h.open(browser, `${url}?headless&max-seconds=6`);
    await ended(page, 120000);
    assert.equal(await page.evaluate(() => Module.page.ended.status), 0);
    assert.match(await page.$eval('#console', (e) => e.textContent), /Can't find file: Graphics\\Text2\.pcx/);
    const swaps = h.traceLines(log.lines).filter((l) => l.includes('"swap"'));
    assert.ok(swaps.length > 200, `only ${swaps.length} swaps after the missing file`);
    assert.deepEqual(log.errors, []);
    await page.close();
  });
});

// No scene can end without the music: the show closes at once, prints its
// closing text and waits for the key, and the page then ends with status 1.
test('without its music the show says why, waits for a key and ends', async () => {
  await withPageWithout('TZL.xm', async (url) => {
    const { page, log } = await h.open(browser, url);
    await page.waitForFunction(() => document.getElementById('overlay').classList.contains('ready'),
                               { timeout: 30000 });
    await page.click('#overlay');
    await page.waitForFunction(() => /Press a key/.test(document.getElementById('status').textContent),
                               { timeout: 20000 });
    const text = await page.$eval('#console', (e) => e.textContent);
    assert.match(text, /cannot find the music module "TZL.xm"/);
    assert.match(text, /refine succes\.\.\.$/);
    assert.equal(await page.evaluate(() => Module.page.ended), null, 'ended before the key');
    await page.keyboard.press('Space');
    await ended(page, 10000);
    assert.deepEqual(await page.evaluate(() => Module.page.ended), { status: 1, how: 'end' });
    assert.match(await page.$eval('#status', (e) => e.textContent), /show has ended \(exit status 1\)/);
    assert.deepEqual(log.errors, []);
    await page.close();
  });
});
