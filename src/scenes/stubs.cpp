// Placeholders until each scene has its own file.
#include "scenes.h"

void sceneTitles(void) {}
void sceneScroller(void) {}
void sceneStar(void) {}
void sceneFlowerSwarm(void) {}
void sceneFlowerBackdrop(void) {}
void sceneEnvBall(void) {}
void sceneFountain(void) {}
void sceneFinale(void) {}
