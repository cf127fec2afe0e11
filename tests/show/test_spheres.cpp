#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "effect_test_support.h"
#include "effects/sphere_grid.h"
#include "effects/wireframe_effects.h"
#include "wireframe_test_support.h"

namespace {

using wireframe_test::DrawUpTo;

// --- the models --------------------------------------------------------------

struct GridShape {
  int16_t rings, meridians, divisor, polarFactor;
};

constexpr GridShape kFine7{8, 14, 7, 1};  // wobbling, tumbling, trailing
constexpr GridShape kFaceted{4, 6, 3, 1};
constexpr GridShape kGrowing{13, 24, 12, 1};
constexpr GridShape kStar{8, 14, 7, 4};

SphereGrid Build(GridShape s) { return BuildSphereGrid(s.rings, s.meridians, s.divisor, s.polarFactor); }

struct VertexRun {
  const char* grid;
  GridShape shape;
  int first, last;  // vertices first..last are all `vertex`
  MeshVertex vertex;
};

TEST(SphereGrid, PlacesItsVerticesRingByRing) {
  const VertexRun cases[] = {
      {"7", kFine7, 0, 13, {0, 600, 0}},
      {"7", kFine7, 98, 111, {0, -600, 0}},
      {"7", kFine7, 14, 14, {260, 541, 0}},
      {"7", kFine7, 15, 15, {235, 541, 113}},
      {"7", kFine7, 17, 17, {58, 541, 254}},
      {"7", kFine7, 21, 21, {-260, 541, 0}},
      {"7", kFine7, 42, 42, {585, 134, 0}},
      {"7", kFine7, 56, 56, {585, -134, 0}},
      {"7", kFine7, 97, 97, {235, -541, -113}},
      {"faceted", kFaceted, 0, 5, {0, 600, 0}},
      {"faceted", kFaceted, 18, 23, {0, -600, 0}},
      {"faceted", kFaceted, 6, 6, {520, 300, 0}},
      {"faceted", kFaceted, 7, 7, {260, 300, 450}},
      {"faceted", kFaceted, 8, 8, {-260, 300, 450}},
      {"faceted", kFaceted, 9, 9, {-520, 300, 0}},
      {"faceted", kFaceted, 10, 10, {-260, 300, -450}},
      {"faceted", kFaceted, 11, 11, {260, 300, -450}},
      {"faceted", kFaceted, 13, 13, {260, -300, 450}},
      {"faceted", kFaceted, 17, 17, {260, -300, -450}},
      {"growing", kGrowing, 0, 23, {0, 600, 0}},
      {"growing", kGrowing, 24, 24, {155, 580, 0}},
      {"growing", kGrowing, 27, 27, {110, 580, 110}},
      {"growing", kGrowing, 72, 72, {424, 424, 0}},
      {"growing", kGrowing, 144, 144, {600, 0, 0}},
      {"growing", kGrowing, 150, 150, {0, 0, 600}},
      {"growing", kGrowing, 264, 264, {155, -580, 0}},
      {"growing", kGrowing, 288, 311, {0, -600, 0}},
      {"star", kStar, 0, 13, {0, 600, 0}},
      {"star", kStar, 98, 111, {0, 600, 0}},
      {"star", kStar, 14, 14, {585, -134, 0}},
      {"star", kStar, 17, 17, {130, -134, 570}},
      {"star", kStar, 28, 28, {-260, -541, 0}},
      {"star", kStar, 42, 42, {-469, 374, 0}},
      {"star", kStar, 56, 56, {469, 374, 0}},
  };
  for (const VertexRun& c : cases) {
    const SphereGrid grid = Build(c.shape);
    ASSERT_EQ(grid.vertices.size(), static_cast<size_t>(c.shape.rings * c.shape.meridians));
    for (int v = c.first; v <= c.last; ++v) EXPECT_EQ(grid.vertices[v], c.vertex) << c.grid << " vertex " << v;
  }
}

TEST(SphereGrid, StarRingsCoincideInPairsAndMeridiansAreHeptagrams) {
  const SphereGrid grid = Build(kStar);
  for (int pair = 1; pair <= 3; ++pair) {
    for (int j = 0; j < 14; ++j) {
      EXPECT_EQ(grid.vertices[14 * pair + j], grid.vertices[14 * (7 - pair) + (j + 7) % 14]) << pair << "," << j;
    }
  }
  const std::vector<MeshVertex> meridian0 = {{0, 600, 0},   {585, -134, 0}, {-260, -541, 0}, {-469, 374, 0},
                                             {469, 374, 0}, {260, -541, 0}, {-585, -134, 0}, {0, 600, 0}};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(grid.vertices[14 * i], meridian0[i]) << "ring " << i;
}

struct EdgeCase {
  int index;
  uint16_t first, second;
};

TEST(SphereGrid, ListsAMeridianEdgeThenARingEdgePerGridPoint) {
  const struct {
    GridShape shape;
    size_t count;
    std::vector<EdgeCase> edges;
  } cases[] = {
      {kFine7,
       196,
       {{0, 0, 14}, {1, 0, 1}, {2, 1, 15}, {3, 1, 2}, {27, 13, 0}, {28, 14, 28}, {194, 97, 111}, {195, 97, 84}}},
      {kGrowing, 576, {{0, 0, 24}, {1, 0, 1}, {46, 23, 47}, {47, 23, 0}, {574, 287, 311}, {575, 287, 264}}},
      {kStar, 196, {{0, 0, 14}, {195, 97, 84}}},
  };
  for (const auto& c : cases) {
    const SphereGrid grid = Build(c.shape);
    ASSERT_EQ(grid.edges.size(), c.count);
    for (const EdgeCase& e : c.edges) {
      EXPECT_EQ(grid.edges[e.index].first, e.first) << "edge " << e.index;
      EXPECT_EQ(grid.edges[e.index].second, e.second) << "edge " << e.index;
    }
  }
  // The faceted grid whole: pole pyramids, prism sides, the two hexagons.
  const std::vector<std::pair<uint16_t, uint16_t>> faceted = {
      {0, 6},   {0, 1},   {1, 7},   {1, 2},   {2, 8},   {2, 3},   {3, 9},   {3, 4},   {4, 10},
      {4, 5},   {5, 11},  {5, 0},   {6, 12},  {6, 7},   {7, 13},  {7, 8},   {8, 14},  {8, 9},
      {9, 15},  {9, 10},  {10, 16}, {10, 11}, {11, 17}, {11, 6},  {12, 18}, {12, 13}, {13, 19},
      {13, 14}, {14, 20}, {14, 15}, {15, 21}, {15, 16}, {16, 22}, {16, 17}, {17, 23}, {17, 12}};
  const SphereGrid grid = Build(kFaceted);
  ASSERT_EQ(grid.edges.size(), faceted.size());
  for (size_t e = 0; e < faceted.size(); ++e) {
    EXPECT_EQ(std::make_pair(grid.edges[e].first, grid.edges[e].second), faceted[e]) << "edge " << e;
  }
}

TEST(SphereEffects, ColourTheirEdges) {
  const Wireframe wobbling = WobblingSphereWireframe();
  const Wireframe faceted = FacetedSphereWireframe();
  const Wireframe growing = GrowingSphereWireframe();
  EXPECT_EQ(wobbling.edges[0].colour, 0);
  EXPECT_EQ(wobbling.edges[195].colour, 195);
  EXPECT_TRUE(
      std::all_of(faceted.edges.begin(), faceted.edges.end(), [](const MeshEdge& e) { return e.colour == 14; }));
  EXPECT_EQ(growing.edges[255].colour, 255);
  EXPECT_EQ(growing.edges[256].colour, 0);
  EXPECT_EQ(growing.edges[575].colour, 63);
}

// --- frames ------------------------------------------------------------------

using SphereFrames = effect_test::EffectTest;

struct VertexAtFrame {
  const char* effect;
  Wireframe (*build)();
  int frame;
  uint16_t vertex;
  RotatedVertex rotated;
  std::optional<ScreenPoint> fromCentre;  // screen point less the centre
};

TEST_F(SphereFrames, TurnAndProjectTheirVertices) {
  const VertexAtFrame cases[] = {
      {"wobbling", WobblingSphereWireframe, 1, 0, {-31, 599, 10}, ScreenPoint{-2, -46}},
      {"wobbling", WobblingSphereWireframe, 1, 111, {31, -599, -10}, ScreenPoint{2, 46}},
      {"wobbling", WobblingSphereWireframe, 90, 0, {0, 0, -600}, ScreenPoint{0, 0}},
      {"wobbling", WobblingSphereWireframe, 90, 42, {-160, 585, -134}, ScreenPoint{-13, -48}},
      {"tumbling", TumblingSphereWireframe, 1, 0, {-31, 599, 10}, ScreenPoint{-2, -46}},
      {"tumbling", TumblingSphereWireframe, 90, 0, {0, 0, -600}, ScreenPoint{0, 0}},
      {"tumbling", TumblingSphereWireframe, 90, 42, {0, 585, -134}, ScreenPoint{0, -48}},
      {"tumbling", TumblingSphereWireframe, 90, 56, {0, 585, 134}, ScreenPoint{0, -43}},
      {"tumbling", TumblingSphereWireframe, 500, 0, {208, -559, 67}, ScreenPoint{16, 42}},
      {"faceted", FacetedSphereWireframe, 1, 0, {-10, 600, 10}, ScreenPoint{-1, -46}},
      {"faceted", FacetedSphereWireframe, 1, 18, {10, -600, -10}, ScreenPoint{1, 47}},
      {"faceted", FacetedSphereWireframe, 30, 7, {411, 278, 338}, ScreenPoint{28, -19}},
      {"faceted", FacetedSphereWireframe, 30, 12, {455, -38, -390}, ScreenPoint{43, 4}},
      {"faceted", FacetedSphereWireframe, 90, 0, {0, 600, 0}, ScreenPoint{0, -46}},
      {"faceted", FacetedSphereWireframe, 90, 7, {450, 300, -260}, ScreenPoint{39, -26}},
      {"faceted", FacetedSphereWireframe, 90, 17, {-450, -300, -260}, ScreenPoint{-39, 26}},
      {"trailing", TrailingSphereWireframe, 1, 0, {-10, 600, 10}, ScreenPoint{-1, -46}},
      {"trailing", TrailingSphereWireframe, 1, 14, {250, 545, 4}, ScreenPoint{19, -42}},
      {"trailing", TrailingSphereWireframe, 90, 0, {-600, 600, 0}, ScreenPoint{-46, -46}},
      {"growing", GrowingSphereWireframe, 1, 0, {-31, 599, 10}, ScreenPoint{0, -3}},
      {"growing", GrowingSphereWireframe, 1, 144, {599, 31, -21}, ScreenPoint{3, 0}},
      {"growing", GrowingSphereWireframe, 100, 0, {-191, 123, -555}, ScreenPoint{-12, -8}},
      {"growing", GrowingSphereWireframe, 500, 0, {208, -559, 67}, ScreenPoint{45, 121}},
      {"star", StarSphereWireframe, 1, 0, {-10, -259, 10}, ScreenPoint{-1, 20}},
      // cosX is exactly 0.5: y1 = -270.5 rounds to the even -270.
      {"star", StarSphereWireframe, 60, 28, {767, -195, -9}, std::nullopt},
      {"star", StarSphereWireframe, 90, 0, {-546, 600, 0}, ScreenPoint{-42, -46}},
  };
  for (const VertexAtFrame& c : cases) {
    SCOPED_TRACE(testing::Message() << c.effect << " frame " << c.frame << " vertex " << c.vertex);
    Wireframe object = c.build();
    DrawUpTo(object, c.frame);
    EXPECT_EQ(object.rotated[c.vertex], c.rotated);
    if (c.fromCentre) {
      const ScreenPoint p = object.current[c.vertex];
      EXPECT_EQ(p.x - object.view.centreX, c.fromCentre->x);
      EXPECT_EQ(p.y - object.view.centreY, c.fromCentre->y);
    }
  }
}

TEST_F(SphereFrames, StarFrame60TurnsByExactHalves) {
  Wireframe star = StarSphereWireframe();
  DrawUpTo(star, 60);
  EXPECT_EQ(ToExtended(star.view.cosX), 0.5L);
  EXPECT_EQ(star.vertices[28], (MeshVertex{-260, -541, 0}));
}

// How far a frame's figure reaches from its centre; -1 where nothing is said.
struct Extent {
  const char* effect;
  Wireframe (*build)();
  int frame;
  int left, right;     // exactly this far
  int within;          // no point further than this on either axis
  int withinVertical;  // no point further than this up or down
};

TEST_F(SphereFrames, ReachAsFarAsTheirScaleAndCosZAllow) {
  const Extent cases[] = {
      {"trailing", TrailingSphereWireframe, 1, 46, 46, -1, -1},
      {"trailing", TrailingSphereWireframe, 90, 67, 67, -1, -1},
      {"growing", GrowingSphereWireframe, 1, -1, -1, 3, 3},
      {"growing", GrowingSphereWireframe, 2, -1, -1, -1, 4},
      {"growing", GrowingSphereWireframe, 500, 136, 138, -1, -1},
      {"star", StarSphereWireframe, 1, -1, -1, 20, 20},
      {"star", StarSphereWireframe, 90, 65, 59, -1, -1},
  };
  for (const Extent& c : cases) {
    SCOPED_TRACE(testing::Message() << c.effect << " frame " << c.frame);
    Wireframe object = c.build();
    DrawUpTo(object, c.frame);
    int left = 0, right = 0, vertical = 0;
    for (const ScreenPoint& p : object.current) {
      left = std::max(left, object.view.centreX - p.x);
      right = std::max(right, p.x - object.view.centreX);
      vertical = std::max(vertical, std::abs(p.y - object.view.centreY));
    }
    if (c.left >= 0) {
      EXPECT_EQ(left, c.left);
      EXPECT_EQ(right, c.right);
    }
    if (c.within >= 0) {
      EXPECT_LE(std::max(left, right), c.within);
    }
    if (c.withinVertical >= 0) {
      EXPECT_LE(vertical, c.withinVertical);
    }
  }
}

struct Motion {
  const char* effect;
  Wireframe (*build)();
  int16_t startX, startY, step;
  int frame;
  uint16_t angleX, angleY, angleZ;
};

TEST_F(SphereFrames, MoveTheirCentreBeforeTurning) {
  const Motion cases[] = {
      {"wobbling", WobblingSphereWireframe, 2, 3, +1, 500, 140, 280, 60},
      {"tumbling", TumblingSphereWireframe, 310, 190, -1, 500, 140, 280, 60},
      {"faceted", FacetedSphereWireframe, 5, 5, +1, 500, 140, 140, 140},
      {"trailing", TrailingSphereWireframe, 14, 0, -1, 500, 140, 140, 140},
      {"growing", GrowingSphereWireframe, -340, -400, +1, 500, 140, 280, 60},
      {"star", StarSphereWireframe, 110, 134, +1, 600, 240, 240, 240},
  };
  for (const Motion& c : cases) {
    SCOPED_TRACE(c.effect);
    Wireframe object = c.build();
    DrawUpTo(object, 1);
    EXPECT_EQ(object.view.centreX, c.startX + c.step);
    EXPECT_EQ(object.view.centreY, c.startY + c.step);
    DrawUpTo(object, c.frame);
    EXPECT_EQ(object.view.centreX, c.startX + c.step * c.frame);
    EXPECT_EQ(object.view.centreY, c.startY + c.step * c.frame);
    EXPECT_EQ(object.view.angleX, c.angleX);
    EXPECT_EQ(object.view.angleY, c.angleY);
    EXPECT_EQ(object.view.angleZ, c.angleZ);
  }
}

TEST_F(SphereFrames, GrowingScaleRisesByOneFromTwelve) {
  Wireframe growing = GrowingSphereWireframe();
  for (const auto& [frame, scale] : {std::pair{1, 12}, {2, 13}, {100, 111}, {500, 511}}) {
    DrawUpTo(growing, frame);
    EXPECT_EQ(growing.view.scale, scale) << "frame " << frame;
  }
}

}  // namespace
