// The machinery every wireframe effect shares: three angles stepped each
// frame, their sines and cosines held as Real48, vertices rotated about x,
// then y, then z with a rounding after each step, projected in perspective,
// and one frame cycle that erases the last picture and draws the next.
#pragma once
#include <cstdint>
#include <numbers>
#include <vector>

#include "display/display.h"
#include "effects/real48.h"

struct MeshVertex {
  int16_t x, y, z;
  bool operator==(const MeshVertex&) const = default;
};

struct MeshEdge {
  uint16_t first, second;  // vertex indices
  uint8_t colour;
  bool operator==(const MeshEdge&) const = default;
};

struct ScreenPoint {
  int16_t x, y;
  bool operator==(const ScreenPoint&) const = default;
};

// A vertex after RotateVertex: x3, y3 in the screen plane, z2 the depth.
struct RotatedVertex {
  int16_t x3, y3, z2;
  bool operator==(const RotatedVertex&) const = default;
};

// The radian angle whose cosine becomes cosZ: ((angleZ * pi) / divisor) *
// factor + addend. The defaults give angleZ * pi / 180 exactly, the argument
// of the other five terms; other values make the third rotation pulse.
struct CosZArgument {
  long double divisor = 180.0L;
  long double factor = 1.0L;
  long double addend = 0.0L;
};

struct ObjectView {
  uint16_t angleX = 0, angleY = 0, angleZ = 0;  // whole degrees, 0..359
  uint16_t stepX = 0, stepY = 0, stepZ = 0;
  CosZArgument cosZArgument = {};
  Real48 sinX = {}, sinY = {}, sinZ = {}, cosX = {}, cosY = {}, cosZ = {};
  uint16_t scale = 0, distance = 0;
  int16_t centreX = 0, centreY = 0;
};

// The extended constant nearest to pi.
inline constexpr long double kPi = std::numbers::pi_v<long double>;

// Steps the three angles (before they are used) and recomputes the six terms.
void AdvanceAngles(ObjectView& view);
RotatedVertex RotateVertex(const ObjectView& view, MeshVertex vertex);
ScreenPoint ProjectVertex(const ObjectView& view, RotatedVertex vertex);

// Moves the projection centre diagonally by `step` pixels on both axes.
void MoveCentre(ObjectView& view, int16_t step);
// Edge e in colour e (its low byte), or every edge in one colour.
void ColourEdgesByIndex(std::vector<MeshEdge>& edges);
void ColourEdges(std::vector<MeshEdge>& edges, uint8_t colour);

// How a frame removes the previous picture, in colour 0, before projecting.
struct ErasePass {
  enum Kind : uint8_t {
    kLines,                // redraw every previous edge
    kPixelAtFirstVertex,   // one pixel per edge, where its first vertex stood
    kPixelAtSecondVertex,  // one pixel per edge, where its second vertex stood
  };
  Kind kind = kLines;
  uint16_t firstEdge = 0;  // edges before it get no call
};

// An effect's own change at the start of each frame, before AdvanceAngles.
using FrameUpdate = void (*)(ObjectView& view);
using LineDrawer = void (*)(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);

// One wireframe effect: what it states, and the cycle's working storage.
struct Wireframe {
  const char* name = "";  // the capture's label for its frames
  int frameCount = 0;
  std::vector<MeshVertex> vertices = {};
  std::vector<MeshEdge> edges = {};
  ObjectView view = {};
  FrameUpdate update = nullptr;
  ErasePass erase = {};
  // Working storage.
  int frame = 0;
  std::vector<RotatedVertex> rotated = {};
  std::vector<ScreenPoint> current = {};
  std::vector<ScreenPoint> previous = {};  // empty until a frame has been drawn
  LineDrawer drawLine = DrawLine;          // a test may record the calls instead
};

// A frame up to its retrace wait: counter and own update, AdvanceAngles,
// rotate, erase the previous frame, project, draw in edge order.
void DrawWireframeFrame(Wireframe& object);
// After the retrace: the current screen points become the previous ones.
void EndWireframeFrame(Wireframe& object);
// Every frame of the effect, each ended by a retrace wait; the last picture
// stays on the screen.
void RunWireframe(Wireframe& object);
