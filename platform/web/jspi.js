// The build for browsers with JavaScript Promise Integration (index.html
// loads it where WebAssembly.Suspending and WebAssembly.promising exist).
// The module is instantiated here rather than by emscripten's loader: the
// page's two waits become suspending imports, and main the call that may be
// suspended. main then returns a promise at its first wait, so it is started
// here too, not by callMain, which would take that promise for an exit.
(function () {
  'use strict';
  var waits = ['pageYield', 'pageWaitKey'];
  Module.page.waits = 'jspi';
  Module.instantiateWasm = function (imports, done) {
    var env = imports.env;
    waits.forEach(function (name) { env[name] = new WebAssembly.Suspending(env[name]); });
    fetch(locateFile('retrace-jspi.wasm'), { credentials: 'same-origin' })
      .then(function (response) {
        if (!response.ok) throw new Error('retrace-jspi.wasm: HTTP ' + response.status);
        return response.arrayBuffer();
      })
      .then(function (bytes) { return WebAssembly.instantiate(bytes, imports); })
      .then(function (result) {
        var exports = Object.assign({}, result.instance.exports);
        exports.main = WebAssembly.promising(result.instance.exports.main);
        done({ exports: exports }, result.module);
      }, function (e) {
        abort('the program did not load: ' + e);
      });
    return {};
  };
  Module.page.startMain = function (args) {
    var argc = args.length + 1, argv = stackAlloc((argc + 1) * 4);
    HEAP32[argv >> 2] = allocateUTF8OnStack(thisProgram);
    for (var i = 1; i < argc; i++) HEAP32[(argv >> 2) + i] = allocateUTF8OnStack(args[i - 1]);
    HEAP32[(argv >> 2) + argc] = 0;
    // The program ends through exit(), which throws ExitStatus out of main.
    Module.asm.main(argc, argv).then(function (status) { exit(status); }).catch(function (e) {
      if (!(e instanceof ExitStatus)) throw e;
    });
  };
})();
