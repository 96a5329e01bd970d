// The page's headless trace, one line per swap and per scene start and end,
// to standard output: the lines `retrace --headless --trace FILE` writes with
// the same options, so the two compare with cmp. Not a test: a tool for
// checking a build of the page against the player over the whole show.
//   node trace.js > page.jsonl                  the whole show
//   node trace.js 'clock=7&max-seconds=40'      with the player's options
'use strict';
const h = require('./helpers');

async function main() {
  const query = ['headless', process.argv[2]].filter((q) => q).join('&');
  const server = await h.serve(h.pageDir);
  const browser = await h.launch();
  let status = 1;
  try {
    const { page, log } = await h.open(browser, `${server.url}?${query}`);
    await page.waitForFunction(() => Module.page && Module.page.ended, { timeout: 0, polling: 500 });
    status = await page.evaluate(() => Module.page.ended.status);
    process.stdout.write(h.traceLines(log.lines).map((l) => l + '\n').join(''));
    for (const e of log.errors) console.error(`trace.js: page error: ${e}`);
    if (log.errors.length) status = status || 1;
  } finally {
    await browser.close();
    server.close();
  }
  process.exitCode = status;
}

main().catch((e) => { console.error(e); process.exit(1); });
