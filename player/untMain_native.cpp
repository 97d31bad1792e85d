// Outside Windows there are no named kernel objects: the running marker stays 0.
#include "player/untMain.h"

void CreateRunMutex() {
  RunMutex = 0;
}

void FreeRunMutex() {}
