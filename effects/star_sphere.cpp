// Placeholder until the effect is built: its slot in the show stays empty.
#include "effects/effects.h"

void RunStarSphere() {}
