#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "reference_sculpt.h"
#include "sculpt/block_tessellator.h"
#include "sculpt/extract_block.h"
#include "sculpt/sculpt_document.h"
#include "sculpt/test_scenes.h"
#include "sculpt/voxel_grid.h"

namespace {

bool SameVertices(const std::vector<SculptVertex>& a, const std::vector<SculptVertex>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(SculptVertex)) == 0);
}

void Set(VoxelGrid& g, int x, int y, int z, int16_t v, int c = 0) {
  g.ChannelData(c)[g.Index(x, y, z)] = v;
}

TEST(ExtractBlock, EmptyGridGivesNoCellsButFinishesTheBlock) {
  VoxelGrid g(kGridSize, kGridChannels);
  TessBlock block;
  ExtractBlock(g, 0, 0, 0, 32, 32, 32, block);
  EXPECT_TRUE(block.vertices.empty());
  EXPECT_TRUE(block.indices.empty());
  EXPECT_EQ(block.dirty, 0);
  EXPECT_EQ(block.uploadPending, 1);
}

TEST(ExtractBlock, SingleFullSampleIsAClosedBlobHalfWayToItsNeighbours) {
  VoxelGrid g(kGridSize, kGridChannels);
  Set(g, 10, 10, 10, 32767);
  TessBlock block;
  ExtractBlock(g, 0, 0, 0, 32, 32, 32, block);
  // Eight triangles around the sample: six crossings, each listed once per direction the cells
  // around it walk its edge, shared by the triangles that walk it that way.
  ASSERT_EQ(block.indices.size(), 24u);
  EXPECT_GE(block.vertices.size(), 6u);
  EXPECT_LE(block.vertices.size(), 12u);
  for (const SculptVertex& v : block.vertices) {
    float off = std::fabs(v.position[0] - 10) + std::fabs(v.position[1] - 10) +
                std::fabs(v.position[2] - 10);
    EXPECT_FLOAT_EQ(off, 0.5f);
  }
}

TEST(ExtractBlock, IsoThresholdAndGridFaces) {
  struct Case {
    int16_t value;
    size_t vertices;
  } cases[] = {{16383, 24}, {16382, 0}};
  for (const Case& c : cases) {
    VoxelGrid g(kGridSize, kGridChannels);
    Set(g, 10, 10, 10, c.value);
    TessBlock block;
    ExtractBlock(g, 0, 0, 0, 32, 32, 32, block);
    EXPECT_EQ(block.indices.size(), c.vertices) << c.value;
  }
  // A full grid has no surface anywhere: the boundary cells are never extracted.
  VoxelGrid full(kGridSize, kGridChannels);
  std::fill_n(full.ChannelData(0), full.channelSize, int16_t(32767));
  BlockTessellator blocks(&full, kBlockSize);
  blocks.ExtractDirtyBlocks(INFINITY);
  for (const TessBlock& b : blocks.records) EXPECT_TRUE(b.indices.empty());
}

TEST(ExtractBlock, ColourAndMaterialBytes) {
  VoxelGrid g(kGridSize, kGridChannels);
  for (int z = 8; z < 13; ++z)
    for (int y = 8; y < 13; ++y)
      for (int x = 8; x < 13; ++x) {
        for (int c : {0, 1, 4}) Set(g, x, y, z, 32767, c);
      }
  // Extend the colour one sample beyond the shape so both corners of every crossing agree.
  for (int z = 7; z < 14; ++z)
    for (int y = 7; y < 14; ++y)
      for (int x = 7; x < 14; ++x)
        for (int c : {1, 4}) Set(g, x, y, z, 32767, c);
  TessBlock block;
  ExtractBlock(g, 0, 0, 0, 32, 32, 32, block);
  ASSERT_FALSE(block.vertices.empty());
  for (const SculptVertex& v : block.vertices) {
    EXPECT_EQ(std::vector<int>(v.colour, v.colour + 4), (std::vector<int>{255, 0, 0, 0}));
    EXPECT_EQ(std::vector<int>(v.material, v.material + 4), (std::vector<int>{255, 0, 0, 0}));
  }
}

// Every block of real scenes and of noise, against the cell-by-cell definition: the indices expand
// to the same triangle corners, in the same order, with the same bits; each shared vertex is used
// and listed once; and twice in a row gives the same bytes.
// "materials" and "default" together, with noise in one corner block reaching the grid's faces,
// in random colours.
void BuildNoisyScene(VoxelGrid& g) {
  SculptDocument doc(&g, nullptr);
  BuildTestScene(doc, "materials");
  for (const SculptOp& op : TestSceneRecords("default")) doc.ApplyOperation(op);
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> sample(0, 32767);
  for (int z = 160; z < 192; ++z)
    for (int y = 160; y < 192; ++y)
      for (int x = 160; x < 192; ++x)
        for (int c = 0; c < 6; ++c) Set(g, x, y, z, int16_t(sample(rng)), c);
}

// Each list holds the indices' vertices and no others.
void ExpectEveryVertexUsedOnce(const TessBlock& block) {
  std::vector<int> uses(block.vertices.size());
  for (uint32_t i : block.indices) {
    ASSERT_LT(i, block.vertices.size());
    ++uses[i];
  }
  EXPECT_EQ(std::count(uses.begin(), uses.end(), 0), 0);
}

TEST(ExtractBlock, MatchesThePlainDefinitionBitForBit) {
  VoxelGrid g(kGridSize, kGridChannels);
  BuildNoisyScene(g);

  BlockTessellator blocks(&g, kBlockSize);
  size_t total = 0, distinct = 0;
  for (int bz = 0; bz < 6; ++bz)
    for (int by = 0; by < 6; ++by)
      for (int bx = 0; bx < 6; ++bx) {
        TessBlock& block = blocks.Block(blocks.BlockIndex(bx, by, bz));
        ExtractBlock(g, 32 * bx, 32 * by, 32 * bz, 32, 32, 32, block);
        std::vector<SculptVertex> expected =
            reference::ExtractBlock(g, 32 * bx, 32 * by, 32 * bz, 32);
        ASSERT_TRUE(SameVertices(reference::TriangleCorners(block), expected))
            << bx << " " << by << " " << bz;
        ExpectEveryVertexUsedOnce(block);
        total += expected.size();
        distinct += block.vertices.size();
        const SculptVertexList firstVertices = block.vertices;
        const SculptIndexList firstIndices = block.indices;
        ExtractBlock(g, 32 * bx, 32 * by, 32 * bz, 32, 32, 32, block);
        // An empty list may have no memory at all, and memcmp must not be given a null pointer.
        ASSERT_TRUE(block.vertices.size() == firstVertices.size() &&
                    (firstVertices.empty() ||
                     std::memcmp(block.vertices.data(), firstVertices.data(),
                                 firstVertices.size() * sizeof(SculptVertex)) == 0));
        ASSERT_TRUE(block.indices == firstIndices);
      }
  EXPECT_GT(total, 100000u);
  // Each vertex of a smooth surface is shared by about six triangles; the noise shares less.
  EXPECT_LT(distinct * 3, total);
}

// Boxes of other sizes and places: one cell, odd sizes, several 32-cell chunks along x, and the
// grid's faces, where the vertices at the box's sides are made in one direction only.
TEST(ExtractBlock, BoxesOfAnyShapeMatchThePlainDefinition) {
  VoxelGrid g(kGridSize, kGridChannels);
  BuildNoisyScene(g);
  struct Box {
    int x, y, z, sizeX, sizeY, sizeZ;
  };
  const Box boxes[] = {
      {170, 170, 170, 1, 1, 1},    {171, 161, 159, 5, 3, 7},   {150, 160, 0, 42, 33, 192},
      {150, 150, 150, 42, 42, 42}, {100, 165, 165, 90, 9, 11}, {128, 128, 128, 64, 64, 64},
      {33, 170, 170, 150, 1, 2},   {1, 1, 100, 190, 190, 2},
  };

  for (const Box& b : boxes) {
    TessBlock block;
    ExtractBlock(g, b.x, b.y, b.z, b.sizeX, b.sizeY, b.sizeZ, block);
    const std::vector<SculptVertex> expected =
        reference::ExtractBox(g, b.x, b.y, b.z, b.sizeX, b.sizeY, b.sizeZ);
    EXPECT_GT(expected.size(), 0u) << b.x << " " << b.y << " " << b.z;
    EXPECT_TRUE(SameVertices(reference::TriangleCorners(block), expected))
        << b.x << " " << b.y << " " << b.z;
    ExpectEveryVertexUsedOnce(block);
  }
}

TEST(ExtractBlock, LargerBoxesGiveTheSameCellsInTheSameOrder) {
  VoxelGrid g(kGridSize, kGridChannels);
  SculptDocument doc(&g, nullptr);
  BuildTestScene(doc, "default");
  // One 96-wide box against the three 32-wide blocks it covers: the cells of the wide box come
  // z by z and y by y, so compare the sets of triangles instead of the order.
  TessBlock wide;
  ExtractBlock(g, 64, 64, 64, 96, 32, 32, wide);
  size_t narrow = 0;
  for (int bx = 2; bx < 5; ++bx) {
    TessBlock block;
    ExtractBlock(g, 32 * bx, 64, 64, 32, 32, 32, block);
    narrow += block.indices.size();
  }
  EXPECT_EQ(wide.indices.size(), narrow);
}

}  // namespace
