// The eight scenes, in the order the show runs them. Each loads its data,
// runs its frames in step with the music and returns when its end point comes.
#pragma once

void sceneTitles(void);
void sceneScroller(void);
void sceneStar(void);
void sceneFlowerSwarm(void);
void sceneFlowerBackdrop(void);
void sceneEnvBall(void);
void sceneFountain(void);
void sceneFinale(void);
