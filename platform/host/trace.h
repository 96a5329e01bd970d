// The player's trace and the scene bookkeeping behind it. Scenes report where
// they are; the host writes one JSON line per swap and per scene start and end
// (see --trace), and the exporter shows the scene in its progress line.
#pragma once

void traceSceneStart(int scene);  // 1..8, at the top of each scene function
void traceSceneEnd(int scene);    // just before the scene function returns
void traceSetPhase(int phase);    // phases numbered from 1; 0 while a scene sets up
int traceScene(void);             // the scene running now, 0 before the first
int tracePhase(void);
