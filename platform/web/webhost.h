// The web host's own settings, made by its main from the page's query.
#pragma once

#include <cstdint>

void webHostSetHeadless(bool headless);  // no sound and no key wait; the page stays live by yielding
// Swap hook around the clock's: measures each frame's work for the page's frame log.
void webHostSwapHook(void* user, uint32_t interval, const uint16_t* front);
void webHostReportFrames(void);  // the frame log, to the page
