#include <cstdio>

#include "host.h"
#include "scenes.h"
#include "show.h"

// The closing text, printed in one piece; it ends without a newline.
static const char kClosingText[] =
    "retrace - the show, drawn once more by a board made of software\n"
    "made by the retrace crew, 2026\n"
    "If you at first don't succeed,\n"
    "\t\trefine succes...";

int showMain(void) {
  int status = 0;
  MIDASstartup();
  MIDASinit();
  MIDASstartBackgroundPlay(0);
  gModule = MIDASloadModule("TZL.xm");
  gPlayHandle = MIDASplayModule(gModule, 0);

  if (displayOpen()) {
    // Every scene ends on a point in the music; without music none could end.
    if (gPlayHandle) {
      sceneTitles();
      sceneScroller();
      sceneStar();
      sceneFlowerSwarm();
      sceneFlowerBackdrop();
      sceneEnvBall();
      sceneFountain();
      sceneFinale();
    } else {
      status = 1;
    }
    displayClose();
  } else {
    status = 1;
  }

  MIDASstopModule(gPlayHandle);
  MIDASfreeModule(gModule);
  MIDASstopBackgroundPlay();
  MIDASclose();

  printf("%s", kClosingText);
  fflush(stdout);
  hostKeyWait();
  return status;
}
