// The page's two waits for browsers without JavaScript Promise Integration:
// built with ASYNCIFY, each unwinds the wasm stack to the browser's event
// loop and winds it back when the promise settles. Every function on the way
// to a wait is rewritten for that, the show's loops with them, and runs a
// little slower for it.
#include <emscripten.h>

#include "webhost.h"

EM_ASYNC_JS(void, pageYield, (double ms), { await Module.page.yield(ms); });
EM_ASYNC_JS(void, pageWaitKey, (void), { await Module.page.waitKey(); });

void webWaitYield(double ms) { pageYield(ms); }
void webWaitKey(void) { pageWaitKey(); }
