// The page's own frame figures in Debian's Chromium: each scene's median and
// heaviest frame and the frames over 1/60 s, as the page logs them, with the
// pictures' drawing time and the run's wall time. Not a test: a measurement.
//   node frames.js                    the whole show headless, once
//   node frames.js --runs 3           three times
//   node frames.js start-scene=6      scene 6 on (the ones before unseen)
//   node frames.js --heavy 10         and each scene's ten heaviest frames
//   node frames.js --live --seconds 20 start-scene=4
//                                     played as a visitor sees it, after a
//                                     click, for 20 s of show, then Esc
'use strict';
const h = require('./helpers');

function options(argv) {
  const o = { runs: 1, live: false, seconds: 0, heavy: 0, query: '' };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--runs') o.runs = Number(argv[++i]);
    else if (a === '--live') o.live = true;
    else if (a === '--seconds') o.seconds = Number(argv[++i]);
    else if (a === '--heavy') o.heavy = Number(argv[++i]);
    else if (!a.startsWith('--')) o.query = a;
    else throw new Error(`frames.js: unknown option ${a}`);
  }
  return o;
}

const ms = (f) => `med ${f.medianMs.toFixed(2)} max ${f.maxMs.toFixed(1)} (${f.over60Hz}/${f.frames})`;

async function main() {
  const o = options(process.argv.slice(2));
  const server = await h.serve(h.pageDir);
  const browser = await h.launch();
  try {
    for (let r = 0; r < o.runs; r++) {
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
      const line = [`${wall.toFixed(1)} s`];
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
    }
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
