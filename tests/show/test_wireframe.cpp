#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "effect_test_support.h"
#include "effects/effects.h"
#include "effects/wireframe.h"
#include "effects/wireframe_effects.h"
#include "platform/machine/vga.h"
#include "wireframe_test_support.h"

namespace {

using wireframe_test::DrawRecordedFrame;
using wireframe_test::DrawUpTo;
using wireframe_test::LineCall;

// --- angles and terms --------------------------------------------------------

ObjectView ViewWithSteps(uint16_t x, uint16_t y, uint16_t z, CosZArgument cosZ = {}) {
  ObjectView view;
  view.stepX = x;
  view.stepY = y;
  view.stepZ = z;
  view.cosZArgument = cosZ;
  return view;
}

TEST(AdvanceAngles, StepsBeforeUseAndWrapsAt360) {
  ObjectView view = ViewWithSteps(1, 3, 2);
  AdvanceAngles(view);
  EXPECT_EQ(view.angleX, 1);
  EXPECT_EQ(view.angleY, 3);
  EXPECT_EQ(view.angleZ, 2);

  view = ViewWithSteps(1, 1, 1);
  for (int f = 0; f < 360; ++f) AdvanceAngles(view);
  EXPECT_EQ(view.angleX, 0);

  view = ViewWithSteps(359, 200, 90);
  view.angleX = 10;
  view.angleY = 300;
  view.angleZ = 300;
  AdvanceAngles(view);
  EXPECT_EQ(view.angleX, 9);
  EXPECT_EQ(view.angleY, 140);
  EXPECT_EQ(view.angleZ, 30);
}

TEST(AdvanceAngles, HoldsTheTermsRoundedIntoReal48) {
  ObjectView view = ViewWithSteps(60, 30, 0);
  AdvanceAngles(view);
  EXPECT_EQ(ToExtended(view.cosX), 0.5L);
  EXPECT_EQ(ToExtended(view.sinY), 0.5L);
  EXPECT_EQ(ToExtended(view.sinZ), 0.0L);
  EXPECT_EQ(ToExtended(view.cosZ), 1.0L);
}

struct CosZCase {
  const char* what;
  CosZArgument argument;
  uint16_t angleZ;
  long double sinZ, cosZ;  // widened Real48 values
};

TEST(AdvanceAngles, TakesCosZOfTheEffectsOwnArgument) {
  const CosZCase cases[] = {
      {"pi/175 reaches pi at 175", {.divisor = 175.0L}, 175, ToExtended(ToReal48(std::sin(175 * kPi / 180))), -1.0L},
      {"twice the angle", {.factor = 2.0L}, 30, 0.5L, 0.5L},
      {"two radians more", {.addend = 2.0L}, 0, 0.0L, ToExtended(ToReal48(std::cos(2.0L)))},
  };
  for (const CosZCase& c : cases) {
    ObjectView view = ViewWithSteps(0, 0, c.angleZ, c.argument);
    AdvanceAngles(view);
    EXPECT_EQ(ToExtended(view.sinZ), c.sinZ) << c.what;
    EXPECT_EQ(ToExtended(view.cosZ), c.cosZ) << c.what;
  }
}

// --- rotation and projection -------------------------------------------------

ObjectView ViewAt(uint16_t x, uint16_t y, uint16_t z) {
  ObjectView view = ViewWithSteps(x, y, z);
  AdvanceAngles(view);
  return view;
}

TEST(RotateVertex, LeavesTheVertexAloneAtZeroAngles) {
  const ObjectView view = ViewAt(0, 0, 0);
  for (const MeshVertex v : {MeshVertex{0, 0, 0}, MeshVertex{600, -600, 600}, MeshVertex{-123, 456, -789}}) {
    EXPECT_EQ(RotateVertex(view, v), (RotatedVertex{v.x, v.y, v.z}));
  }
}

TEST(RotateVertex, RoundsEachStepWithTiesToEven) {
  // y1 = Round(cos 60) = Round(0.5) = 0, z1 = Round(sin 60) = 1.
  EXPECT_EQ(RotateVertex(ViewAt(60, 0, 0), {0, 1, 0}), (RotatedVertex{0, 0, 1}));
  // y1 = Round(3 * 0.5) = 2 feeds the z rotation by 90: x3 = -2.
  EXPECT_EQ(RotateVertex(ViewAt(60, 0, 90), {0, 3, 0}).x3, -2);
}

struct ProjectCase {
  RotatedVertex vertex;
  ScreenPoint expected;
};

TEST(ProjectVertex, DividesByTheVertexDepthAndRoundsHalvesToEven) {
  ObjectView view;
  view.scale = 170;
  view.distance = 2300;
  view.centreX = 160;
  view.centreY = 100;
  const ProjectCase cases[] = {
      {{600, -600, -600}, {220, 160}},  // d = 1700
      {{5, 0, -600}, {160, 100}},       // 0.5 -> 0
      {{15, 0, -600}, {162, 100}},      // 1.5 -> 2
      {{-5, 0, -600}, {160, 100}},      // -0.5 -> 0
      {{-15, 0, -600}, {158, 100}},     // -1.5 -> -2
      {{0, 15, -600}, {160, 98}},       // screen rows grow downward
      {{0, -25, -600}, {160, 102}},     // -2.5 -> -2
  };
  for (const ProjectCase& c : cases) {
    EXPECT_EQ(ProjectVertex(view, c.vertex), c.expected) << c.vertex.x3 << "," << c.vertex.y3;
  }
}

// --- the cube ----------------------------------------------------------------

using CubeScreen = effect_test::EffectTest;

TEST_F(CubeScreen, FirstFrameTurnsByTheStepsOnce) {
  Wireframe cube = CubeWireframe();
  DrawUpTo(cube, 1);
  EXPECT_EQ(cube.view.angleX, 1);
  EXPECT_EQ(cube.view.angleY, 3);
  EXPECT_EQ(cube.view.angleZ, 2);
  const std::vector<ScreenPoint> expected = {{100, 160}, {220, 158}, {97, 43},  {215, 36},
                                             {128, 137}, {199, 135}, {126, 67}, {196, 64}};
  EXPECT_EQ(cube.current, expected);
}

TEST_F(CubeScreen, Frame90ShrinksByItsOwnCosZ) {
  Wireframe cube = CubeWireframe();
  DrawUpTo(cube, 90);
  EXPECT_EQ(cube.view.angleX, 90);
  EXPECT_EQ(cube.view.angleY, 270);
  EXPECT_EQ(cube.view.angleZ, 180);
  for (const RotatedVertex& r : cube.rotated) {
    EXPECT_EQ(std::abs(r.x3), 598);
    EXPECT_EQ(std::abs(r.y3), 598);
  }
  const std::vector<ScreenPoint> expected = {{100, 160}, {125, 135}, {220, 160}, {195, 135},
                                             {100, 40},  {125, 65},  {220, 40},  {195, 65}};
  EXPECT_EQ(cube.current, expected);
}

TEST_F(CubeScreen, LastFrameIs500) {
  Wireframe cube = CubeWireframe();
  DrawUpTo(cube, 500);
  EXPECT_EQ(cube.view.angleX, 140);
  EXPECT_EQ(cube.view.angleY, 60);
  EXPECT_EQ(cube.view.angleZ, 280);
}

// --- the cycle, for every wireframe effect ------------------------------------

struct EffectCase {
  const char* name;
  Wireframe (*build)();
  void (*run)();
  int frames;
  size_t erasePerFrame;
  uint32_t lastPictureCrc;  // derived apart from this code
};

const EffectCase kEffects[] = {
    {"cube", CubeWireframe, RunCube, 500, 12, 0x6A55129B},
    {"wobbling", WobblingSphereWireframe, RunWobblingSphere, 500, 196, 0x5ED87A12},
    {"tumbling", TumblingSphereWireframe, RunTumblingSphere, 500, 196, 0x0E20B6E3},
    {"faceted", FacetedSphereWireframe, RunFacetedSphere, 500, 36, 0xBEFB32C1},
    {"trailing", TrailingSphereWireframe, RunTrailingSphere, 500, 195, 0x01110D43},
    {"growing", GrowingSphereWireframe, RunGrowingSphere, 500, 576, 0x8559E711},
    {"star", StarSphereWireframe, RunStarSphere, 600, 196, 0xAD790D19},
};

using WireframeCycle = effect_test::EffectTest;

LineCall EdgeLine(const std::vector<ScreenPoint>& points, const MeshEdge& edge, int16_t colour) {
  const ScreenPoint a = points[edge.first], b = points[edge.second];
  return {a.x, a.y, b.x, b.y, colour};
}

std::vector<LineCall> EdgeLines(const Wireframe& object, const std::vector<ScreenPoint>& points) {
  std::vector<LineCall> lines;
  for (const MeshEdge& edge : object.edges) lines.push_back(EdgeLine(points, edge, edge.colour));
  return lines;
}

TEST_F(WireframeCycle, FirstFrameOnlyDrawsAndLaterFramesEraseFirst) {
  for (const EffectCase& e : kEffects) {
    SCOPED_TRACE(e.name);
    Wireframe object = e.build();
    std::vector<LineCall> first = DrawRecordedFrame(object);
    EXPECT_EQ(first, EdgeLines(object, object.current));

    const std::vector<LineCall> second = DrawRecordedFrame(object);
    ASSERT_EQ(second.size(), e.erasePerFrame + object.edges.size());
    std::vector<LineCall> erased(second.begin(), second.begin() + e.erasePerFrame);
    std::vector<LineCall> expectedErase;
    for (size_t k = object.erase.firstEdge; k < object.edges.size(); ++k) {
      const MeshEdge& edge = object.edges[k];
      switch (object.erase.kind) {
        case ErasePass::kLines: expectedErase.push_back(EdgeLine(object.previous, edge, 0)); break;
        case ErasePass::kPixelAtFirstVertex:
          expectedErase.push_back(EdgeLine(object.previous, {edge.first, edge.first, 0}, 0));
          break;
        case ErasePass::kPixelAtSecondVertex:
          expectedErase.push_back(EdgeLine(object.previous, {edge.second, edge.second, 0}, 0));
          break;
      }
    }
    EXPECT_EQ(erased, expectedErase);
    if (object.erase.kind == ErasePass::kLines) {
      // The erase redraws exactly last frame's lines, in colour 0.
      for (LineCall& line : first) line.colour = 0;
      EXPECT_EQ(erased, first);
    }
    EXPECT_EQ(std::vector<LineCall>(second.begin() + e.erasePerFrame, second.end()), EdgeLines(object, object.current));
  }
}

TEST_F(WireframeCycle, ErasingLeavesNothingOfThePreviousFrame) {
  for (const EffectCase& e : kEffects) {
    Wireframe object = e.build();
    if (object.erase.kind != ErasePass::kLines) continue;
    SCOPED_TRACE(e.name);
    ClearScreen(0);
    for (int f = 1; f <= 150; ++f) {
      DrawUpTo(object, f);
      const std::vector<uint8_t> shown = wireframe_test::Window();
      ClearScreen(0);
      for (const LineCall& line : EdgeLines(object, object.current))
        DrawLine(line.x1, line.y1, line.x2, line.y2, line.colour);
      ASSERT_EQ(wireframe_test::Window(), shown) << "frame " << f;
    }
  }
}

TEST_F(WireframeCycle, BlankingSetsSinglePixelsAndRemovesNoLine) {
  for (const EffectCase& e : kEffects) {
    Wireframe object = e.build();
    if (object.erase.kind == ErasePass::kLines) continue;
    SCOPED_TRACE(e.name);
    DrawUpTo(object, 199);
    const std::vector<uint8_t> before = wireframe_test::Window();
    const std::vector<LineCall>& calls = DrawRecordedFrame(object, e.erasePerFrame);
    std::set<uint16_t> blanked;
    for (size_t k = 0; k < e.erasePerFrame; ++k) {
      EXPECT_EQ(calls[k].x1, calls[k].x2);
      EXPECT_EQ(calls[k].y1, calls[k].y2);
      EXPECT_EQ(calls[k].colour, 0);
      blanked.insert(static_cast<uint16_t>(calls[k].y1 * 320 + calls[k].x1));
    }
    const std::vector<uint8_t>& afterErase = wireframe_test::Log().snapshot;
    ASSERT_EQ(afterErase.size(), before.size());
    size_t changed = 0;
    for (size_t offset = 0; offset < before.size(); ++offset) {
      if (afterErase[offset] == before[offset]) continue;
      ++changed;
      EXPECT_TRUE(blanked.count(static_cast<uint16_t>(offset))) << "offset " << offset;
      EXPECT_EQ(afterErase[offset], 0);
    }
    EXPECT_GT(changed, 0u);
  }
}

TEST_F(WireframeCycle, BlanksThePreviousPositionsOfTheirVertices) {
  // The trailing sphere never blanks its south-pole ring (vertices 98..111);
  // the growing sphere blanks all 312 vertices.
  const struct {
    Wireframe (*build)();
    uint16_t blankedVertices;
  } cases[] = {{TrailingSphereWireframe, 98}, {GrowingSphereWireframe, 312}};
  for (const auto& c : cases) {
    const Wireframe object = c.build();
    std::set<uint16_t> vertices;
    for (size_t k = object.erase.firstEdge; k < object.edges.size(); ++k) {
      const MeshEdge& edge = object.edges[k];
      vertices.insert(object.erase.kind == ErasePass::kPixelAtFirstVertex ? edge.first : edge.second);
    }
    EXPECT_EQ(vertices.size(), c.blankedVertices);
    EXPECT_EQ(*vertices.rbegin(), c.blankedVertices - 1);
  }
}

TEST_F(WireframeCycle, EachEffectShowsEveryFrameOnceAndEndsOnItsLastPicture) {
  for (const EffectCase& e : kEffects) {
    SCOPED_TRACE(e.name);
    ClearScreen(0);
    marks.clear();
    RecordMarks();
    const std::vector<platform::Rgb6> dacBefore(platform::Vga().dac, platform::Vga().dac + 256);
    e.run();
    ExpectOneRetracePerFrame(e.name, e.frames);
    EXPECT_EQ(effect_test::VisibleCrc(), e.lastPictureCrc);
    EXPECT_EQ(std::vector<platform::Rgb6>(platform::Vga().dac, platform::Vga().dac + 256), dacBefore);
  }
}

}  // namespace
