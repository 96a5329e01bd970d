// The page's own frame figures in Debian's Chromium: each scene's median and
// heaviest frame and the frames over 1/60 s, as the page logs them, with the
// pictures' drawing time and the run's wall time. Not a test: a measurement.
//   node frames.js                    the whole show headless, once
//   node frames.js --runs 3           three times, then each figure's median
//   node frames.js start-scene=6      scene 6 on (the ones before unseen)
//   node frames.js --heavy 10         and each scene's ten heaviest frames
//   node frames.js --native           after each page run, the native scene
//                                     bench on one thread (build/release/bin/
//                                     scene_bench) for the same scenes, and
//                                     the page's frame over the native one
//   node frames.js --compare DIR      each run also plays the page in DIR
//                                     (another build of it), for before and after
//   node frames.js --live --seconds 20 start-scene=4
//                                     played as a visitor sees it, after a
//                                     click, for 20 s of show, then Esc
// The machine is shared: compare figures of one invocation, runs interleaved.
'use strict';
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const h = require('./helpers');

const sceneBench = process.env.RETRACE_SCENE_BENCH || path.join(h.root, 'build', 'release', 'bin', 'scene_bench');

function options(argv) {
  const o = { runs: 1, live: false, seconds: 0, heavy: 0, native: false, compare: null, query: '' };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--runs') o.runs = Number(argv[++i]);
    else if (a === '--live') o.live = true;
    else if (a === '--seconds') o.seconds = Number(argv[++i]);
    else if (a === '--heavy') o.heavy = Number(argv[++i]);
    else if (a === '--native') o.native = true;
    else if (a === '--compare') o.compare = require('node:path').resolve(argv[++i]);
    else if (!a.startsWith('--')) o.query = a;
    else throw new Error(`frames.js: unknown option ${a}`);
  }
  if (!(o.runs >= 1)) throw new Error('frames.js: --runs needs a count of at least 1');
  return o;
}

const ms = (f) => `med ${f.medianMs.toFixed(2)} max ${f.maxMs.toFixed(1)} (${f.over60Hz}/${f.frames})`;
const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];

// The scene bench's median and slowest frame (ms) of each scene, drawn by
// one thread at render scale 1; its scenes are numbered from 0.
function nativeFrames(scenes) {
  const filter = `BM_Scene/(${scenes.map((s) => s - 1).join('|')})/1/1/`;
  const out = execFileSync(sceneBench, [`--benchmark_filter=${filter}`, '--benchmark_format=json'],
                           { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 1 << 24 });
  const figures = {};
  for (const b of JSON.parse(out).benchmarks) {
    const scene = Number(b.name.split('/')[1]) + 1;
    figures[scene] = { medianMs: b.median_ms, maxMs: b.slowest_ms };
  }
  return figures;
}

// One play of the page served from dir: its frame log.
async function playOnce(browser, dir, o) {
  const server = await h.serve(dir);
  try {
    const query = [o.live ? '' : 'headless', o.query].filter((q) => q).join('&');
    const { page, log } = await h.open(browser, `${server.url}?${query}`);
    let t0 = Date.now();
    if (o.live) {
      await page.waitForFunction(() => document.getElementById('overlay').classList.contains('ready'),
                                 { timeout: 60000 });
      await page.click('#overlay');
      t0 = Date.now();
      if (o.seconds > 0) {
        await new Promise((res) => setTimeout(res, o.seconds * 1000));
        await page.keyboard.press('Escape');
      }
    }
    await page.waitForFunction(() => Module.page && Module.page.ended, { timeout: 0, polling: 500 });
    const wall = (Date.now() - t0) / 1000;
    const { frames, presents } = await page.evaluate(() => ({ frames: Module.page.frames,
                                                               presents: Module.page.presents }));
    const line = [`${o.compare ? path.basename(dir) + ': ' : ''}${wall.toFixed(1)} s`];
    for (const [scene, f] of Object.entries(frames)) line.push(`${scene}: ${ms(f)}`);
    if (presents) line.push(`drawn: ${ms(presents)}`);
    console.log(line.join(' | '));
    // --heavy N: each scene's N heaviest frames, as frame number (from the
    // scene's first timed frame) and milliseconds
    if (o.heavy > 0) {
      for (const [scene, f] of Object.entries(frames)) {
        const top = f.ms.map((t, i) => [i, t]).sort((a, b) => b[1] - a[1]).slice(0, o.heavy);
        console.log(`  scene ${scene} heaviest: ${top.map(([i, t]) => `#${i} ${t.toFixed(1)}`).join(', ')}`);
      }
    }
    if (log.errors.length) console.log('errors:', log.errors.join('\n'));
    await page.close();
    return frames;
  } finally {
    server.close();
  }
}

async function main() {
  const o = options(process.argv.slice(2));
  const dirs = o.compare ? [o.compare, h.pageDir] : [h.pageDir];
  const browser = await h.launch();
  const runs = [];  // per run: {pages: [{scene: figures}] in the order of dirs, native: {scene: figures}}
  try {
    for (let r = 0; r < o.runs; r++) {
      const run = { pages: [], native: null };
      for (const dir of dirs) run.pages.push(await playOnce(browser, dir, o));
      if (o.native) {
        run.native = nativeFrames(Object.keys(run.pages[0]).map(Number));
        console.log('  native, one thread: ' + Object.entries(run.native)
          .map(([s, f]) => `${s}: med ${f.medianMs.toFixed(2)} max ${f.maxMs.toFixed(1)}`).join(' | '));
      }
      runs.push(run);
    }
  } finally {
    await browser.close();
  }
  if (runs.length > 1 || o.native || o.compare) {
    // Each figure's median over the runs; the ratios are of those medians.
    console.log(`medians of ${runs.length} run${runs.length > 1 ? 's' : ''} (ms):`);
    dirs.forEach((dir, k) => {
      if (o.compare) console.log(`  ${dir}:`);
      for (const scene of Object.keys(runs[0].pages[k])) {
        const pm = median(runs.map((r) => r.pages[k][scene].medianMs));
        const px = median(runs.map((r) => r.pages[k][scene].maxMs));
        let text = `  scene ${scene}: page med ${pm.toFixed(2)} max ${px.toFixed(1)}`;
        if (o.native && runs[0].native[scene]) {
          const nm = median(runs.map((r) => r.native[scene].medianMs));
          const nx = median(runs.map((r) => r.native[scene].maxMs));
          text += ` | native med ${nm.toFixed(2)} max ${nx.toFixed(1)} | page/native med ${(pm / nm).toFixed(2)}x` +
                  ` max ${(px / nx).toFixed(2)}x`;
        }
        console.log(text);
      }
    });
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
