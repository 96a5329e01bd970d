// What the page tests share: a static server for build/web, Debian's Chromium
// through puppeteer-core, and the native player for reference traces.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const puppeteer = require('puppeteer-core');

const root = path.resolve(__dirname, '..', '..');
const pageDir = process.env.RETRACE_WEB_DIR || path.join(root, 'build', 'web');
const nativePlayer = process.env.RETRACE_PROGRAM || path.join(root, 'build', 'release', 'bin', 'retrace');

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.data': 'application/octet-stream' };

// Serves a directory on 127.0.0.1 as any static server would: no special headers.
function serve(dir) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(dir, name === '/' ? 'index.html' : name);
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() });
    });
  });
}

function launch() {
  const args = ['--headless=new', '--disable-background-networking', '--disable-default-apps',
                '--disable-extensions', '--disable-sync', '--no-first-run', '--disable-gpu',
                '--disable-dev-shm-usage', '--disable-background-timer-throttling',
                '--disable-renderer-backgrounding', '--window-size=1024,900'];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
                            protocolTimeout: 600000,
                            args, defaultViewport: { width: 1024, height: 900 } });
}

// Opens the page, collecting console lines and errors from the first moment.
async function open(browser, url) {
  const page = await browser.newPage();
  const log = { lines: [], errors: [] };
  page.on('console', (m) => {
    if (m.type() === 'error') log.errors.push(m.text());
    else log.lines.push(m.text());
  });
  page.on('pageerror', (e) => log.errors.push(String(e)));
  page.on('requestfailed', (r) => log.errors.push(`request failed: ${r.url()}`));
  await page.goto(url, { waitUntil: 'load' });
  return { page, log };
}

// The native player's trace on the virtual clock.
function nativeTrace(args) {
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'retrace-web-'));
  const file = path.join(dir, 'trace.jsonl');
  try {
    execFileSync(nativePlayer, ['--headless', '--trace', file, ...args], { stdio: ['ignore', 'ignore', 'inherit'] });
    return fs.readFileSync(file, 'utf8').split('\n').filter((l) => l.length);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const traceLines = (lines) => lines.filter((l) => l.startsWith('{'));

module.exports = { root, pageDir, nativePlayer, serve, launch, open, nativeTrace, traceLines };

// A PNG as Chromium's screenshots write it (8-bit RGB or RGBA, not
// interlaced) to {width, height, rgba}.
function decodePng(buf) {
  const zlib = require('node:zlib');
  let pos = 8, width = 0, height = 0, channels = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos), type = buf.toString('latin1', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[12] !== 0 || (data[9] !== 2 && data[9] !== 6)) throw new Error('unexpected PNG layout');
      channels = data[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels, out = Buffer.alloc(width * height * 4), prev = Buffer.alloc(stride);
  const row = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)], src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? row[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
      let p = src[i];
      if (f === 1) p += a;
      else if (f === 2) p += b;
      else if (f === 3) p += (a + b) >> 1;
      else if (f === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      row[i] = p & 255;
    }
    for (let x = 0; x < width; x++) {
      for (let k = 0; k < 3; k++) out[(y * width + x) * 4 + k] = row[x * channels + k];
      out[(y * width + x) * 4 + 3] = channels === 4 ? row[x * channels + 3] : 255;
    }
    row.copy(prev);
  }
  return { width, height, rgba: out };
}

module.exports.decodePng = decodePng;
