// The page's two waits where the browser has JavaScript Promise Integration
// (jspi.js): each import returns a promise, and the browser suspends the
// whole wasm stack until it settles. The code on the way needs no rewriting,
// so the show runs at the speed of a build that never waits.
#include <emscripten.h>

#include "webhost.h"

EM_JS(void, pageYield, (double ms), { return Module.page.yield(ms); });
EM_JS(void, pageWaitKey, (void), { return Module.page.waitKey(); });

void webWaitYield(double ms) { pageYield(ms); }
void webWaitKey(void) { pageWaitKey(); }
