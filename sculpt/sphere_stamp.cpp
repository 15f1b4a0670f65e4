#include "sculpt/sphere_stamp.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "sculpt/sphere_row.h"
#include "sculpt/stamp_mode.h"
#include "sculpt/voxel_grid.h"

void StampSphereChannels(VoxelGrid& grid, Vec3 c, float radius, const ChannelWrite* writes,
                         int writeCount, const StampSlab& slab) {
  if (writeCount <= 0) return;
  const int n = grid.size;
  const float scan = std::max(radius, 3.0f);
  const float centre[3] = {c.x, c.y, c.z};
  int lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = ClampTruncate(std::floor(centre[a] - scan), 0, n);
    hi[a] = ClampTruncate(std::ceil(centre[a] + scan), 0, n);
    if (lo[a] >= hi[a]) return;  // nothing of the sphere is inside the grid
  }
  lo[2] = std::max(lo[2], slab.zBegin);
  hi[2] = std::min(hi[2], slab.zEnd);
  if (lo[2] >= hi[2]) return;

  SphereRow r;
  r.cx = c.x;
  r.radius = radius;
  r.r2 = radius * radius;
  float coreRadius = std::min(radius - 5.0f, 0.0f);
  r.core2 = coreRadius * coreRadius;

  // The writes grouped by what they do to a row, so that the row loop does no dispatch per
  // channel. Grouping reorders writes of different channels only; a channel written twice keeps
  // its order by stamping one write at a time.
  int16_t* fills[kGridChannels];
  int16_t fillValues[kGridChannels];
  int16_t* ramps[kGridChannels];
  bool rampAdds[kGridChannels];
  int16_t rampCores[kGridChannels];
  int16_t* cores[kGridChannels];
  int fillCount = 0, rampCount = 0, coreCount = 0;
  uint64_t seen = 0;
  for (int i = 0, taken = 0; i < writeCount && taken < kGridChannels; ++i) {
    const ChannelWrite& w = writes[i];
    if (w.channel < 0 || w.channel >= grid.channelCount || w.channel >= 64) continue;
    if (seen & (uint64_t(1) << w.channel)) {
      for (int j = 0, done = 0; j < writeCount && done < kGridChannels; ++j) {
        if (writes[j].channel < 0 || writes[j].channel >= grid.channelCount) continue;
        StampSphereChannels(grid, c, radius, writes + j, 1, slab);
        ++done;
      }
      return;
    }
    seen |= uint64_t(1) << w.channel;
    ++taken;
    int16_t* data = grid.ChannelData(w.channel);
    if (w.mode == kStampSet) {
      fills[fillCount] = data;
      fillValues[fillCount++] = QuantizeSample(w.value);
    } else if (w.mode == kStampAdd || w.mode == kStampSubtract) {
      // Inside the core the write is unconditional: full when adding, empty when subtracting.
      ramps[rampCount] = data;
      rampAdds[rampCount] = w.mode == kStampAdd;
      rampCores[rampCount++] = w.mode == kStampAdd ? kFullSample : 0;
    } else if (r.core2 > 0.0f) {
      // Every other mode only empties the core.
      cores[coreCount++] = data;
    }
  }
  const RampWidth width = WidestRamp();

  // The runs are found once for all channels, then each channel is written run after run: one
  // stretch of memory at a time, with the row loop's set-up done once per channel.
  thread_local std::vector<RowRun> runs;
  runs.clear();
  for (int z = lo[2]; z < hi[2]; ++z)
    FindRowRuns(r, c.y, float(z) - c.z, z, lo[1], hi[1], lo[0], hi[0], grid.strideY,
                grid.strideZ, runs);
  if (runs.empty()) {
    ReportStampBox(grid, slab, lo, hi);
    return;
  }
  const int rowCount = int(runs.size());
  runs.push_back(runs.back());  // read ahead by the row loops
  const RowRun* rows = runs.data();
  for (int i = 0; i < rampCount; ++i)
    RampRows(width, r, rampAdds[i], rampCores[i], ramps[i], rows, rowCount, n);
  for (int i = 0; i < fillCount; ++i) FillRows(fills[i], rows, rowCount, fillValues[i]);
  for (int i = 0; i < coreCount; ++i)
    for (int j = 0; j < rowCount; ++j) {
      r.dyz = rows[j].dyz;
      for (int x = rows[j].first; x <= rows[j].last; ++x)
        if (DistanceSquared(r, x) < r.core2) cores[i][rows[j].start + x] = 0;
    }
  ReportStampBox(grid, slab, lo, hi);
}

void StampSphereChannels(VoxelGrid& grid, Vec3 c, float radius, const ChannelWrite* writes,
                         int writeCount) {
  StampSphereChannels(grid, c, radius, writes, writeCount, WholeGrid(grid));
}

void StampSphere(VoxelGrid& grid, Vec3 c, float radius, int channel, int mode, float value) {
  ChannelWrite write{channel, mode, value};
  StampSphereChannels(grid, c, radius, &write, 1);
}
