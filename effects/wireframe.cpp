/*
 * Animates a wireframe by redrawing it from its unrotated vertices each frame, so rounding errors
 * don't build up from frame to frame. DrawWireframeFrame moves the view, rotates, blanks the old
 * picture, then projects and draws; EndWireframeFrame hands the new screen points over as the ones
 * to blank next. RunWireframe repeats this pair with ShowFrame in between. Sines and cosines are
 * stored as Real48 and widened again before use, which fixes their rounding.
 */
#include "effects/wireframe.h"

#include <cmath>
#include <utility>

#include "effects/rounding.h"

namespace {

// Keeps angles in whole degrees from 0 to 359: 359 stepped by 2 gives 1.
uint16_t StepAngle(uint16_t angle, uint16_t step) { return static_cast<uint16_t>((angle + step) % 360); }

long double Radians(uint16_t angle) { return (angle * kPi) / 180.0L; }

// Every intermediate coordinate is kept as a 16-bit integer.
int16_t Round16(long double value) { return static_cast<int16_t>(Round(value)); }

// Even 65535 * -32768 fits in 32 bits. With scale 170, coordinate 600 and divisor 2200, 102000 /
// 2200 = 46.36 gives 46.
int16_t ProjectAxis(uint16_t scale, int16_t coordinate, int32_t divisor) {
  const int32_t product = scale * int32_t{coordinate};
  return static_cast<int16_t>(Round(static_cast<long double>(product) / static_cast<long double>(divisor)));
}

// The six terms of a frame, widened once for all its vertices.
struct Terms {
  long double sinX, sinY, sinZ, cosX, cosY, cosZ;
};

Terms WidenedTerms(const ObjectView& view) {
  return {ToExtended(view.sinX), ToExtended(view.sinY), ToExtended(view.sinZ),
          ToExtended(view.cosX), ToExtended(view.cosY), ToExtended(view.cosZ)};
}

// Each product of a 16-bit integer and a Real48 is exact in extended; only
// the sum of two of them rounds before Round.
RotatedVertex RotateWith(const Terms& t, MeshVertex vertex) {
  // Turns about x, then y, then z, each step taking the rounded results of the one before. The z
  // turn leaves depth alone, so z2 is already final.
  const long double x = vertex.x, y = vertex.y, z = vertex.z;
  const int16_t y1 = Round16(y * t.cosX - z * t.sinX);
  const int16_t z1 = Round16(y * t.sinX + z * t.cosX);
  const int16_t x2 = Round16(x * t.cosY + z1 * t.sinY);
  const int16_t z2 = Round16(z1 * t.cosY - x * t.sinY);
  const int16_t x3 = Round16(x2 * t.cosZ - y1 * t.sinZ);
  const int16_t y3 = Round16(x2 * t.sinZ + y1 * t.cosZ);
  return {x3, y3, z2};
}

// A line from a point to itself, in the erasing colour 0.
void DrawPoint(LineDrawer drawLine, ScreenPoint point) { drawLine(point.x, point.y, point.x, point.y, 0); }

void ErasePrevious(const Wireframe& object) {
  const ErasePass& erase = object.erase;
  const std::vector<ScreenPoint>& previous = object.previous;
  // Edges before firstEdge are not blanked. `previous` must hold a point for every vertex index
  // the edges use.
  for (size_t e = erase.firstEdge; e < object.edges.size(); ++e) {
    const ScreenPoint a = previous[object.edges[e].first];
    const ScreenPoint b = previous[object.edges[e].second];
    switch (erase.kind) {
      case ErasePass::kLines: object.drawLine(a.x, a.y, b.x, b.y, 0); break;
      case ErasePass::kPixelAtFirstVertex: DrawPoint(object.drawLine, a); break;
      case ErasePass::kPixelAtSecondVertex: DrawPoint(object.drawLine, b); break;
    }
  }
}

}  // namespace

void AdvanceAngles(ObjectView& view) {
  view.angleX = StepAngle(view.angleX, view.stepX);
  view.angleY = StepAngle(view.angleY, view.stepY);
  view.angleZ = StepAngle(view.angleZ, view.stepZ);
  const CosZArgument& z = view.cosZArgument;
  view.sinX = ToReal48(std::sin(Radians(view.angleX)));
  view.sinY = ToReal48(std::sin(Radians(view.angleY)));
  view.sinZ = ToReal48(std::sin(Radians(view.angleZ)));
  view.cosX = ToReal48(std::cos(Radians(view.angleX)));
  view.cosY = ToReal48(std::cos(Radians(view.angleY)));
  // sinZ keeps the plain angle while cosZ takes its own argument, so the z turn need not be a true
  // rotation and can stretch or shrink the figure.
  view.cosZ = ToReal48(std::cos(((view.angleZ * kPi) / z.divisor) * z.factor + z.addend));
}

RotatedVertex RotateVertex(const ObjectView& view, MeshVertex vertex) { return RotateWith(WidenedTerms(view), vertex); }

// The products are exact 32-bit integers; the quotient rounds in extended.
ScreenPoint ProjectVertex(const ObjectView& view, RotatedVertex vertex) {
  // A zero divisor doesn't trap: Round returns -2^31 for the infinity or NaN, whose low 16 bits
  // are 0, so the point lands on the centre.
  const int32_t divisor = int32_t{view.distance} + vertex.z2;
  const int16_t sx = ProjectAxis(view.scale, vertex.x3, divisor);
  const int16_t sy = ProjectAxis(view.scale, vertex.y3, divisor);
  // Screen rows grow downward, hence the minus for y.
  return {static_cast<int16_t>(view.centreX + sx), static_cast<int16_t>(view.centreY - sy)};
}

void MoveCentre(ObjectView& view, int16_t step) {
  view.centreX = static_cast<int16_t>(view.centreX + step);
  view.centreY = static_cast<int16_t>(view.centreY + step);
}

// Colours repeat after 256 edges; edges 0 and 256 both get 0, the colour used for erasing.
void ColourEdgesByIndex(std::vector<MeshEdge>& edges) {
  for (size_t e = 0; e < edges.size(); ++e) {
    edges[e].colour = static_cast<uint8_t>(e);
  }
}

void ColourEdges(std::vector<MeshEdge>& edges, uint8_t colour) {
  for (MeshEdge& edge : edges) {
    edge.colour = colour;
  }
}

void DrawWireframeFrame(Wireframe& object) {
  ++object.frame;
  // The update runs before the angles advance, so its changes to the view already count in this
  // frame.
  if (object.update != nullptr) {
    object.update(object.view);
  }
  AdvanceAngles(object.view);
  const size_t count = object.vertices.size();
  object.rotated.resize(count);
  object.current.resize(count);
  const Terms terms = WidenedTerms(object.view);
  for (size_t i = 0; i < count; ++i) {
    object.rotated[i] = RotateWith(terms, object.vertices[i]);
  }
  // Nothing to blank until a first frame has been handed over. Erasing comes before drawing, or it
  // would cut into the new lines.
  if (!object.previous.empty()) {
    ErasePrevious(object);
  }
  for (size_t i = 0; i < count; ++i) {
    object.current[i] = ProjectVertex(object.view, object.rotated[i]);
  }
  for (const MeshEdge& edge : object.edges) {
    const ScreenPoint p1 = object.current[edge.first];
    const ScreenPoint p2 = object.current[edge.second];
    object.drawLine(p1.x, p1.y, p2.x, p2.y, edge.colour);
  }
}

// Call once after each drawn frame; without it the next erase would miss these lines. Swapping
// reuses both buffers.
void EndWireframeFrame(Wireframe& object) { std::swap(object.current, object.previous); }

// Draws at least one frame, even when frameCount is 0, since the count is tested only afterwards.
void RunWireframe(Wireframe& object) {
  do {
    DrawWireframeFrame(object);
    ShowFrame(object.name, object.frame);
    EndWireframeFrame(object);
  } while (object.frame < object.frameCount);
}
