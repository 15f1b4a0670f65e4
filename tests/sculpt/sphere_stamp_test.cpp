/*
 * Checks the sphere stamp against a plain sample-by-sample reference and against hand-worked
 * numbers: how the value is quantised, the falloff ramp, the small-radius core, clipping to the
 * grid and which blocks get marked. A second group tests the row helpers the stamp is built from,
 * one at a time. InsideRun finds a row's run of samples inside the sphere, FindRowRuns finds those
 * runs for a whole plane, FillRun writes a run, and RampRun applies the ramp at each vector width.
 * Every comparison is exact, either bit for bit or to exact integers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "reference_sculpt.h"
#include "sculpt/block_tessellator.h"
#include "sculpt/sphere_row.h"
#include "sculpt/stamp_mode.h"
#include "sculpt/sphere_stamp.h"
#include "sculpt/voxel_grid.h"

namespace {

// Channel c defaults to 0, the channel most tests stamp into.
int16_t At(const VoxelGrid& g, int x, int y, int z, int c = 0) {
  return g.ChannelData(c)[g.Index(x, y, z)];
}

// Fills every sample of one channel, so subtract and the core-only modes have material to act on.
void Fill(VoxelGrid& g, int channel, int16_t v) {
  std::fill_n(g.ChannelData(channel), g.channelSize, v);
}

TEST(SphereStamp, SetQuantisesTheValue) {
  // The value is clamped to 0..1 and scaled by 32767 with truncation: 0.5 gives 16383.5 and keeps
  // 16383, and NaN lands on 0.
  const std::pair<float, int16_t> cases[] = {{1.7f, 32767}, {-0.2f, 0}, {0.5f, 16383}, {NAN, 0}};
  for (auto [value, expected] : cases) {
    VoxelGrid g(kGridSize, kGridChannels);
    StampSphere(g, {50, 50, 50}, 4, kChannelRed, 1, value);
    EXPECT_EQ(At(g, 50, 50, 50, kChannelRed), expected) << value;
    EXPECT_EQ(At(g, 46, 50, 50, kChannelRed), expected) << value;  // on the radius
    // Distance 4 equals the radius, but x = 54 lies at the exclusive upper end of the scanned box,
    // so it is never visited.
    EXPECT_EQ(At(g, 54, 50, 50, kChannelRed), 0) << value;  // past the scanned box's open end
  }
}

TEST(SphereStamp, AddAndSubtractRamps) {
  VoxelGrid g(kGridSize, kGridChannels);
  StampSphere(g, {96, 96, 96}, 10, 0, 2, 0);
  EXPECT_EQ(At(g, 96, 96, 96), 32767);
  // With radius 10 the ramp is (10 - 7) * 0.2 = 0.6, so the sample is at least 0.6 of full.
  EXPECT_GE(At(g, 96, 96, 96 + 7), int16_t(0.6f * 32767.0f));  // L = 0.6
  EXPECT_EQ(At(g, 106, 96, 96), 0);                             // on the surface L = 0

  VoxelGrid full(kGridSize, kGridChannels);
  Fill(full, 0, 32767);
  StampSphere(full, {96, 96, 96}, 10, 0, 3, 0);
  // Distance 9 gives L = 0.2, and subtract keeps 32767 - 0.2 * 32767 = 26213.6, truncated to
  // 26213.
  EXPECT_EQ(At(full, 105, 96, 96), 26213);
  EXPECT_EQ(At(full, 106, 96, 96), 32767);
  EXPECT_EQ(At(full, 96, 96, 96), 0);
}

TEST(SphereStamp, SmallRadiusHasAFullCore) {
  VoxelGrid g(kGridSize, kGridChannels);
  StampSphere(g, {50, 50, 50}, 3, 0, 2, 0);
  // Below radius 5 the core radius is 5 - radius, here 2, and the core is written at full strength
  // whatever the ramp would give.
  EXPECT_EQ(At(g, 51, 50, 50), 32767);  // distance 1 < core radius 2
  // Distance 2.5 is outside the core: L = 0.1.
  VoxelGrid h(kGridSize, kGridChannels);
  StampSphere(h, {50.5f, 50, 50}, 3, 0, 2, 0);
  // The ramp gives (3 - 2.5) * 0.2 = 0.1, and 0.1 * 32767 truncates to 3276.
  EXPECT_EQ(At(h, 53, 50, 50), int16_t(0.1f * 32767.0f));

  for (int mode : {4, 5}) {
    VoxelGrid f(kGridSize, kGridChannels);
    Fill(f, 0, 20000);
    StampSphere(f, {50, 50, 50}, 3, 0, mode, 0);
    // Modes 4 and 5 write only the core: at distance 1 they zero the sample, and outside it they
    // leave the fill alone.
    EXPECT_EQ(At(f, 51, 50, 50), 0) << mode;
    EXPECT_EQ(At(f, 52, 50, 50), 20000) << mode;  // distance 2: outside the core
    StampSphere(f, {100, 100, 100}, 6, 0, mode, 0);
    EXPECT_EQ(At(f, 100, 100, 100), 20000) << mode;  // no core from radius 5 on
  }
}

TEST(SphereStamp, ReportsTheScannedBoxAndClipsAtTheGrid) {
  VoxelGrid g(kGridSize, kGridChannels);
  BlockTessellator blocks(&g, kBlockSize);
  g.listener = &blocks;
  // Clears every mark, so the count below only reflects this stamp.
  for (auto& b : blocks.records) b.dirty = 0;
  // Radius 1 scans (and marks) the box of radius 3, but writes only within distance 1.
  StampSphere(g, {33, 33, 33}, 1, 0, 2, 0);
  EXPECT_EQ(At(g, 34, 33, 33), 32767);
  EXPECT_EQ(At(g, 35, 33, 33), 0);
  // With blocks of 32 samples, the range 30..36 crosses the border at 32 on each axis, giving 2 *
  // 2 * 2 blocks.
  EXPECT_EQ(blocks.DirtyCount(), 8);  // box 30..36 spans blocks 0 and 1 on each axis

  for (auto& b : blocks.records) b.dirty = 0;
  // These spheres lie wholly outside the grid or have a NaN centre or radius. They must scan
  // nothing and so mark no block.
  StampSphere(g, {-20, 50, 50}, 10, 0, 2, 0);
  StampSphere(g, {NAN, 50, 50}, 10, 0, 2, 0);
  StampSphere(g, {50, 50, 50}, NAN, 0, 2, 0);
  EXPECT_EQ(blocks.DirtyCount(), 0);

  StampSphere(g, {-5, 100, 100}, 10, 0, 2, 0);
  EXPECT_EQ(At(g, 0, 100, 100), 32767);
  // Enormous coordinates and radius must be clipped without overflowing the box arithmetic.
  StampSphere(g, {1e30f, 1e30f, -1e30f}, 1e30f, 0, 1, 1.0f);
  StampSphere(g, {96, 96, 96}, INFINITY, 0, 2, 0);  // fills the grid, writes nothing outside
  EXPECT_EQ(At(g, 191, 191, 191), 32767);
  // An infinite radius reaches every sample of channel 0, yet the red channel, which no stamp here
  // targets, stays zero.
  EXPECT_EQ(At(g, 0, 0, 0, kChannelRed), 0);
}

// Random spheres in every mode against the sample-by-sample definition.
TEST(SphereStamp, MatchesThePlainDefinitionBitForBit) {
  VoxelGrid fast(kGridSize, kGridChannels), plain(kGridSize, kGridChannels);
  std::mt19937 rng(7);
  // Centres range beyond both ends of the grid, and values fall outside 0..1, so both clipping and
  // clamping are exercised.
  std::uniform_real_distribution<float> pos(-10, 200), rad(0.5f, 30), val(-0.2f, 1.2f);
  std::uniform_int_distribution<int> mode(0, 6), channel(0, 5);
  for (int i = 0; i < 300; ++i) {
    Vec3 c{pos(rng), pos(rng), pos(rng)};
    float r = rad(rng), v = val(rng);
    int m = mode(rng), ch = channel(rng);
    StampSphere(fast, c, r, ch, m, v);
    reference::StampSphere(plain, c, r, ch, m, v);
  }
  // The byte count covers every channel, with 2 bytes per int16_t sample.
  ASSERT_EQ(0, std::memcmp(fast.samples.data(), plain.samples.data(),
                           size_t(fast.channelSize) * kGridChannels * 2));
}

}  // namespace

namespace {

// A row's run inside the sphere, by testing every sample.
bool PlainRun(const SphereRow& r, int lo, int hi, int& first, int& last) {
  // Starting from first = hi and last = lo - 1 makes an empty run show up as first > last.
  first = hi, last = lo - 1;
  for (int x = lo; x < hi; ++x)
    if (DistanceSquared(r, x) <= r.r2) first = std::min(first, x), last = std::max(last, x);
  return first <= last;
}

TEST(SphereRow, RunsAreExactForAnyRowAndClipping) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> centre(-8, 200), radius(0.1f, 40), offset(0, 30);
  std::uniform_int_distribution<int> bound(0, 192);
  for (int i = 0; i < 200000; ++i) {
    SphereRow r{};
    // Integer and half-integer centres, integer radii and the zero offsets below all put samples
    // exactly on the boundary d2 == r2, where rounding decides membership.
    r.cx = i % 3 == 0 ? std::round(centre(rng)) + 0.5f * float(i % 2) : centre(rng);
    r.radius = i % 5 == 0 ? std::round(radius(rng)) : radius(rng);
    r.r2 = r.radius * r.radius;
    const float dy = offset(rng) * (i % 7 == 0 ? 0.0f : 1.0f);
    r.dyz = dy * dy;
    int lo = bound(rng), hi = bound(rng);
    // An empty or reversed bound falls back to the whole 192-sample row.
    if (lo >= hi) lo = 0, hi = 192;
    int first = -1, last = -1, plainFirst, plainLast;
    // first and last are compared only when a run exists, since nothing defines them otherwise.
    const bool inside = InsideRun(r, lo, hi, first, last);
    ASSERT_EQ(inside, PlainRun(r, lo, hi, plainFirst, plainLast)) << i;
    if (inside) {
      ASSERT_EQ(first, plainFirst) << i;
      ASSERT_EQ(last, plainLast) << i;
    }
  }
}

// Whole planes of rows at once, clipped or not, against the sample-by-sample runs.
TEST(SphereRow, PlanesOfRunsMatchRowByRow) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> centre(-8, 200), radius(0.1f, 30), plane(-30, 30);
  std::uniform_int_distribution<int> bound(0, 192);
  for (int i = 0; i < 3000; ++i) {
    SphereRow r{};
    r.cx = i % 3 == 0 ? std::round(centre(rng)) : centre(rng);
    r.radius = i % 4 == 0 ? std::round(radius(rng)) : radius(rng);
    r.r2 = r.radius * r.radius;
    const float cy = i % 5 == 0 ? std::round(centre(rng)) + 0.5f : centre(rng);
    const float dz = i % 6 == 0 ? std::round(plane(rng)) : plane(rng);
    int lo = bound(rng), hi = bound(rng), yLo = bound(rng), yHi = bound(rng);
    if (lo >= hi) lo = 0, hi = 192;
    // yLo may equal yHi; then no rows are scanned and no runs are expected.
    if (yLo > yHi) std::swap(yLo, yHi);
    std::vector<RowRun> runs;
    // Plane 7 with a row stride of 192 and a plane stride of 192 * 192. Runs come only from rows
    // that have samples inside, and in increasing y.
    FindRowRuns(r, cy, dz, 7, yLo, yHi, lo, hi, 192, 192 * 192, runs);
    size_t next = 0;
    for (int y = yLo; y < yHi; ++y) {
      SphereRow row = r;
      const float dy = float(y) - cy;
      row.dyz = dy * dy + dz * dz;
      int first, last;
      if (!PlainRun(row, lo, hi, first, last)) continue;
      ASSERT_LT(next, runs.size()) << i << " y " << y;
      EXPECT_EQ(runs[next].start, y * 192 + 7 * 192 * 192) << i;
      EXPECT_EQ(runs[next].first, first) << i << " y " << y;
      EXPECT_EQ(runs[next].last, last) << i << " y " << y;
      // dyz must be computed exactly as dy * dy + dz * dz, because RampRun uses it afterwards.
      EXPECT_EQ(runs[next].dyz, row.dyz) << i;
      ++next;
    }
    EXPECT_EQ(next, runs.size()) << i;
  }
}

TEST(SphereRow, FillWritesTheRunAndNothingElse) {
  // The row is longer than any first..last tried, since last reaches at most 46. The sentinel 7
  // shows any write outside the inclusive run.
  std::vector<int16_t> row(64);
  for (int first = 0; first < 24; ++first)
    for (int last = first; last < first + 24; ++last) {
      std::fill(row.begin(), row.end(), int16_t(7));
      FillRun(row.data(), first, last, 12345);
      for (int x = 0; x < 64; ++x)
        ASSERT_EQ(row[size_t(x)], x >= first && x <= last ? 12345 : 7) << first << " " << last;
    }
}

// Every ramp width against the sample-by-sample definition, with runs ending anywhere in a
// vector step and rows ending right after the run (no step may touch samples past the row).
TEST(SphereRow, EveryRampWidthGivesTheSameBits) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> centre(-4, 44), radius(0.5f, 30), offset(0, 12);
  std::uniform_int_distribution<int> sample(0, 32767);
  const RampWidth widths[] = {RampWidth::kOne, RampWidth::kFour, RampWidth::kEight};
  for (int i = 0; i < 20000; ++i) {
    SphereRow r{};
    r.cx = centre(rng);
    r.radius = radius(rng);
    r.r2 = r.radius * r.radius;
    const float core = std::min(r.radius - 5.0f, 0.0f);
    r.core2 = core * core;
    const float dy = offset(rng);
    r.dyz = dy * dy;
    const int rowLength = 8 + i % 33;
    int first, last;
    if (!InsideRun(r, 0, rowLength, first, last)) continue;
    const bool add = i % 2 == 0;
    // The 8 spare samples past rowLength are part of the comparison, so a vector step that writes
    // past the row makes row differ from plain.
    std::vector<int16_t> start(size_t(rowLength) + 8);
    // Every third row starts all 0 or all 32767, which makes add and subtract hit their saturated
    // cases.
    for (int16_t& s : start) s = int16_t(i % 3 == 0 ? 32767 * (i % 2) : sample(rng));
    std::vector<int16_t> plain = start;
    for (int x = first; x <= last; ++x) {
      const float d2 = DistanceSquared(r, x);
      int16_t& s = plain[size_t(x)];
      if (d2 < r.core2) {
        s = add ? 32767 : 0;
        continue;
      }
      const float l = (r.radius - std::sqrt(d2)) * 0.2f;
      // When L is not above 0, or is NaN, the sample is left unchanged; beyond that, add keeps the
      // larger value and subtract the smaller.
      if (!(l > 0)) continue;
      const float w = std::min(1.0f, l);
      const int16_t m = add ? int16_t(w * 32767.0f) : int16_t(32767.0f - w * 32767.0f);
      if (add ? m > s : m < s) s = m;
    }
    for (RampWidth width : widths) {
      // The eight-wide ramp is tested only where WidestRamp reports it is available.
      if (width == RampWidth::kEight && WidestRamp() != RampWidth::kEight) continue;
      std::vector<int16_t> row = start;
      RampRun(width, r, add, add ? 32767 : 0, row.data(), first, last, rowLength);
      ASSERT_EQ(row, plain) << i << " width " << int(width);
    }
  }
}

TEST(SphereStamp, AChannelWrittenTwiceKeepsItsOrder) {
  VoxelGrid together(kGridSize, kGridChannels), apart(kGridSize, kGridChannels);
  const ChannelWrite writes[] = {{0, kStampAdd, 0.0f}, {1, kStampSet, 0.3f},
                                 {0, kStampSet, 0.25f}, {0, kStampSubtract, 0.0f}};
  // Channel 0 is written three times in a single pass; the result must equal applying the writes
  // one after another in the listed order.
  StampSphereChannels(together, {60.3f, 70.5f, 80}, 9.5f, writes, 4);
  for (const ChannelWrite& w : writes)
    StampSphere(apart, {60.3f, 70.5f, 80}, 9.5f, w.channel, w.mode, w.value);
  ASSERT_EQ(0, std::memcmp(together.samples.data(), apart.samples.data(),
                           size_t(together.channelSize) * kGridChannels * 2));
}

}  // namespace
