// The page around the show: canvas, sound, keys, console text and the query.
// Built into retrace.js ahead of the program; webhost.cpp calls Module.page.
(function () {
  'use strict';
  var W = 640, H = 480, RATE = 48000;
  var query = new URLSearchParams(location.search);
  var headless = query.has('headless');
  var $ = function (id) { return document.getElementById(id); };
  var canvas = $('screen'), stage = $('stage'), overlay = $('overlay'), consoleBox = $('console'),
      statusLine = $('status');
  var g2d = canvas.getContext('2d', { alpha: false });

  // The program's arguments, spelt as the desktop player's options.
  var args = [];
  if (headless) args.push('--headless');
  ['start-scene', 'max-seconds', 'clock'].forEach(function (k) {
    if (query.has(k)) args.push('--' + k, query.get(k));
  });
  if (query.has('trace')) args.push('--trace');
  if (query.has('no-dither')) args.push('--no-dither');
  if (query.has('no-accelerator')) args.push('--no-accelerator');

  // ---- Console text: shown as it comes, newline or not ----
  var pending = [], flushQueued = false, decoder = new TextDecoder();
  function flushText() {
    flushQueued = false;
    if (!pending.length) return;
    consoleBox.textContent += decoder.decode(new Uint8Array(pending));
    pending = [];
    consoleBox.hidden = false;
  }
  function putByte(b) {
    if (b === null || b === undefined) return;
    pending.push(b & 255);
    if (!flushQueued) { flushQueued = true; setTimeout(flushText, 0); }
  }
  Module.stdout = putByte;
  Module.stderr = putByte;

  // ---- The trace: one browser console line per trace line ----
  var traceBytes = [];
  (Module.preRun = Module.preRun || []).push(function () {
    FS.createDevice('/dev', 'trace', null, function (b) {
      if (b === null || b === undefined) return;
      if (b === 10) {
        console.log(decoder.decode(new Uint8Array(traceBytes)));
        traceBytes = [];
      } else {
        traceBytes.push(b);
      }
    });
  });

  // ---- The picture: 640x480, aspect kept, nearest unless ?filter=linear ----
  if (query.get('filter') === 'linear') canvas.classList.add('linear');
  var wholeFactor = query.get('scale') === 'int';
  function fitCanvas() {
    if (!wholeFactor) return;
    var r = stage.getBoundingClientRect();
    var f = Math.max(1, Math.floor(Math.min(r.width / W, r.height / H)));
    canvas.style.width = W * f + 'px';
    canvas.style.height = H * f + 'px';
  }
  if (wholeFactor) canvas.classList.add('whole');
  window.addEventListener('resize', fitCanvas);
  fitCanvas();
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(function () {});
  }
  $('fullscreen').addEventListener('click', function (e) { toggleFullscreen(); e.target.blur(); });
  g2d.fillStyle = '#000';
  g2d.fillRect(0, 0, W, H);

  var page = Module.page = {
    headless: headless,
    started: 0,       // performance.now() at the click (or the headless start)
    firstFrameMs: -1, // from the start to the first picture drawn
    frames: {},       // the frame log, per scene
    presents: null,   // the same for the pictures drawn
    ended: null,      // {status, how} once the program has ended
  };

  // The picture is read straight from the program's memory: an ImageData
  // made over it once, again only when that memory has grown (which gives
  // it a new buffer).
  var image = null, imageBuffer = null, imagePtr = 0;
  page.draw = function (ptr) {
    if (imageBuffer !== HEAPU8.buffer || imagePtr !== ptr) {
      imageBuffer = HEAPU8.buffer;
      imagePtr = ptr;
      image = new ImageData(new Uint8ClampedArray(imageBuffer, ptr, W * H * 4), W, H);
    }
    g2d.putImageData(image, 0, 0);
    if (page.firstFrameMs < 0) {
      page.firstFrameMs = performance.now() - page.started;
      console.log('retrace: first frame ' + page.firstFrameMs.toFixed(0) + ' ms after the start');
    }
  };
  page.blank = function () { g2d.fillRect(0, 0, W, H); };

  // ---- Keys: Esc ends the show, F toggles full screen ----
  var stopWanted = false, keyWaiters = [];
  page.takeStop = function () { var s = stopWanted; stopWanted = false; return s ? 1 : 0; };
  page.waitKey = function () {
    statusLine.textContent = 'Press a key to leave.';
    return new Promise(function (resolve) { keyWaiters.push(resolve); });
  };
  function anyKey() {
    var w = keyWaiters; keyWaiters = [];
    w.forEach(function (r) { r(); });
  }
  window.addEventListener('keydown', function (e) {
    if (e.key === 'Escape') {
      stopWanted = true;
      anyKey();
    } else if (e.key === 'f' || e.key === 'F') {
      toggleFullscreen();
    } else if (!startGesture(e)) {
      anyKey();
    }
  });
  window.addEventListener('pointerdown', function (e) {
    if (e.target.tagName !== 'BUTTON' && !startGesture(e)) anyKey();
  });

  // ---- Handing the browser its turn ----
  var channel = new MessageChannel(), channelWaiters = [];
  channel.port1.onmessage = function () { var r = channelWaiters.shift(); if (r) r(); };
  page.yield = function (ms) {
    return new Promise(function (resolve) {
      if (ms >= 1) { setTimeout(resolve, ms); return; }
      // No timer for a mere turn: timers nested this deep wait 4 ms at least.
      channelWaiters.push(resolve);
      channel.port2.postMessage(0);
    });
  };

  // ---- Sound: 48 kHz buffers queued back to back on the audio clock ----
  // Each buffer is scheduled to start where the last one ended, so what is
  // heard is known from the context's clock: the song frame at context time
  // t is t's distance from the start of its run of buffers. A run breaks only
  // when the show falls so far behind that the next buffer's time has passed;
  // it then starts again a little ahead, and the silence is left out.
  var audio = null, sound = null;
  page.soundOpen = function () {
    if (!audio) return 0;
    sound = { next: 0, frames: 0, runs: [], sources: [] };
    return 1;
  };
  page.soundClose = function () {
    if (!sound) return;
    sound.sources.forEach(function (s) { try { s.stop(); } catch (e) {} });
    sound = null;
  };
  // The context time that the speakers play now. The context's clock less
  // its latency on the way out says it, but that clock moves in steps of the
  // device's buffer (10 ms here); the output timestamp gives the same point
  // for a moment of the page's own clock, from which it is carried on.
  function heardTime() {
    var ts = audio.getOutputTimestamp ? audio.getOutputTimestamp() : null;
    if (ts && ts.performanceTime > 0 && ts.contextTime > 0) {
      var t = ts.contextTime + (performance.now() - ts.performanceTime) / 1000;
      if (t <= audio.currentTime) return t;
    }
    return audio.currentTime - (audio.baseLatency || 0) - (audio.outputLatency || 0);
  }
  page.soundAhead = function () { return sound && sound.runs.length ? sound.next - audio.currentTime : 0; };
  page.soundQueue = function (ptr, frames) {
    if (!sound) return;
    var now = audio.currentTime;
    if (!sound.runs.length || sound.next < now + 0.005) {
      sound.next = now + 0.05;
      sound.runs.push({ time: sound.next, frame: sound.frames });
    }
    var buf = audio.createBuffer(2, frames, RATE);
    var l = buf.getChannelData(0), r = buf.getChannelData(1);
    var s = HEAP16.subarray(ptr >> 1, (ptr >> 1) + frames * 2);
    for (var i = 0; i < frames; i++) {
      l[i] = s[i * 2] / 32768;
      r[i] = s[i * 2 + 1] / 32768;
    }
    var src = audio.createBufferSource();
    src.buffer = buf;
    src.connect(audio.destination);
    src.start(sound.next);
    sound.sources.push(src);
    src.onended = function () {
      if (sound) sound.sources.splice(sound.sources.indexOf(src), 1);
    };
    sound.next += frames / RATE;
    sound.frames += frames;
  };
  page.soundHeard = function () {
    if (!sound || !sound.runs.length) return 0;
    var t = heardTime(), runs = sound.runs, i = runs.length - 1;
    while (i > 0 && runs[i].time > t) i--;
    var end = i + 1 < runs.length ? runs[i + 1].frame : sound.frames;
    var f = runs[i].frame + (t - runs[i].time) * RATE;
    return Math.max(runs[i].frame > 0 ? runs[i].frame : 0, Math.min(f, end));
  };

  // For measurements from outside: the context and the runs of buffers.
  page._audio = function () { return audio; };
  page._heardTime = heardTime;
  page._runs = function () { return sound ? sound.runs.length : 0; };

  // ---- The frame log ----
  // The figures, and each frame's time in order (ms) for a closer look.
  function spread(ptr, count) {
    var times = Array.from(HEAPF32.subarray(ptr >> 2, (ptr >> 2) + count));
    var ms = times.slice().sort(function (a, b) { return a - b; });
    return { frames: count, medianMs: ms[count >> 1], maxMs: ms[count - 1],
             over60Hz: ms.filter(function (x) { return x > 1000 / 60; }).length, ms: times };
  }
  page.frameLog = function (scene, ptr, count) {
    var f = page.frames[scene] = spread(ptr, count);
    console.log('retrace: scene ' + scene + ': ' + count + ' frames, median ' + f.medianMs.toFixed(2) +
                ' ms, heaviest ' + f.maxMs.toFixed(2) + ' ms, ' + f.over60Hz + ' over 1/60 s');
  };
  // The pictures handed to the canvas: conversion and drawing, per picture.
  page.presentLog = function (ptr, count) {
    var f = page.presents = spread(ptr, count);
    console.log('retrace: ' + count + ' pictures drawn, median ' + f.medianMs.toFixed(2) + ' ms, heaviest ' +
                f.maxMs.toFixed(2) + ' ms');
  };

  // ---- Start and end ----
  var ready = false, running = false;
  function run() {
    running = true;
    overlay.hidden = true;
    statusLine.textContent = headless ? 'Running headless.' : 'Playing. Esc ends the show, F toggles full screen.';
    page.started = performance.now();
    Module.callMain(args);
  }
  // Browsers let sound start only from a click or a key.
  function startGesture(e) {
    if (running || headless) return false;
    if (!ready) return true;
    if (e) e.preventDefault();
    try {
      audio = new AudioContext({ sampleRate: RATE, latencyHint: 'interactive' });
      audio.resume();
    } catch (err) {
      audio = null;
    }
    run();
    return true;
  }
  Module.noInitialRun = true;
  Module.onRuntimeInitialized = function () {
    ready = true;
    if (headless) {
      run();
    } else {
      overlay.textContent = 'Click or press a key to start';
      overlay.classList.add('ready');
      statusLine.textContent = 'Ready.';
    }
  };
  Module.onExit = function (status) {
    flushText();
    page.soundClose();
    page.ended = { status: status, how: stopWantedOnce ? 'Esc' : 'end' };
    statusLine.textContent = 'The show has ended' + (status ? ' (exit status ' + status + ')' : '') + '.';
    document.body.classList.add('ended');
    if (audio) audio.close();
  };
  var stopWantedOnce = false;
  window.addEventListener('keydown', function (e) { if (e.key === 'Escape') stopWantedOnce = true; });
  // The program leaves through exit(), which emscripten carries out by
  // throwing ExitStatus; after a wait that throw reaches the page's top level.
  // It is the end of the program, not an error.
  window.addEventListener('error', function (e) {
    if (e.error instanceof ExitStatus) e.preventDefault();
  });
  window.addEventListener('unhandledrejection', function (e) {
    if (e.reason instanceof ExitStatus) e.preventDefault();
  });
  Module.onAbort = function (what) {
    flushText();
    page.ended = { status: -1, how: 'abort' };
    statusLine.textContent = 'The show stopped: ' + what;
  };
  statusLine.textContent = 'Loading…';
})();
