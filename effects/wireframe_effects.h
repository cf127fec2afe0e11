// The seven wireframe effects as data for the shared frame cycle: each gives
// its model, colours, view parameters and own per-frame update. Run* in
// effects.h runs one of them with RunWireframe.
#pragma once
#include "effects/wireframe.h"

Wireframe CubeWireframe();
Wireframe WobblingSphereWireframe();
Wireframe TumblingSphereWireframe();
Wireframe FacetedSphereWireframe();
Wireframe TrailingSphereWireframe();
Wireframe GrowingSphereWireframe();
Wireframe StarSphereWireframe();
