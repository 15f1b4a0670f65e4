/*
 * Splits a voxel grid into cubic blocks and keeps a record per block with a dirty flag and a
 * touched flag. Change notifications turn sample ranges into block ranges that set both flags.
 * ExtractDirtyBlocks re-extracts dirty blocks on a thread team under a time budget and clears only
 * their dirty flags. TakeChangedBlocks hands out and clears the touched flags separately.
 */
#include "sculpt/block_tessellator.h"

#include <algorithm>

#include "base/thread_team.h"
#include "base/timing.h"
#include "sculpt/extract_block.h"
#include "sculpt/marching_cubes_tables.h"
#include "sculpt/voxel_grid.h"

// Integer division drops a partial block: a grid size of 100 with blockSize 32 gives 3 blocks per
// axis, covering 96 samples. Every record starts dirty through TessBlock's default and untouched.
BlockTessellator::BlockTessellator(VoxelGrid* grid_, int blockSize_)
    : grid(grid_),
      blocksX(grid_->size / blockSize_),
      blocksY(grid_->size / blockSize_),
      blocksZ(grid_->size / blockSize_),
      blockSize(blockSize_),
      blockCount(blocksX * blocksY * blocksZ),
      records(size_t(blockCount)),
      touched(size_t(blockCount), 0) {
  VertexCountTable();  // built once here, before any extraction thread needs it
  PrepareVertexMemory();
  PrepareThreads();
}

void BlockTessellator::PrepareThreads() {
  // Each team member sizes its own extraction scratch, so this must run on the thread that later
  // calls ExtractDirtyBlocks.
  RunOnTeam(kTessellationThreads, [&](int) { PrepareExtractionScratch(*grid, blockSize); });
}

void BlockTessellator::BlockRange(const int min[3], const int max[3], int first[3],
                                  int end[3]) const {
  const int counts[3] = {blocksX, blocksY, blocksZ};
  for (int a = 0; a < 3; ++a) {
    // With blockSize 32, min 30 and max 32 give first 0 and end 64/32 = 2, so the block starting
    // at sample max is included as well. Ends are clamped to the block counts.
    first[a] = std::max(min[a] / blockSize, 0);
    end[a] = std::min((max[a] + blockSize) / blockSize, counts[a]);
  }
}

void BlockTessellator::MarkBlocks(const int min[3], const int max[3], uint8_t* marks) const {
  int first[3], end[3];
  BlockRange(min, max, first, end);
  for (int z = first[2]; z < end[2]; ++z)
    for (int y = first[1]; y < end[1]; ++y)
      for (int x = first[0]; x < end[0]; ++x) marks[size_t(BlockIndex(x, y, z))] = 1;
}

void BlockTessellator::MarkDirtyBlocks(const uint8_t* marks) {
  for (int b = 0; b < blockCount; ++b) {
    if (!marks[b]) continue;
    records[size_t(b)].dirty = 1;
    touched[size_t(b)] = 1;
  }
}

void BlockTessellator::MarkDirty(const int min[3], const int max[3]) {
  int first[3], end[3];
  BlockRange(min, max, first, end);
  for (int z = first[2]; z < end[2]; ++z)
    for (int y = first[1]; y < end[1]; ++y)
      for (int x = first[0]; x < end[0]; ++x) {
        records[size_t(BlockIndex(x, y, z))].dirty = 1;
        touched[size_t(BlockIndex(x, y, z))] = 1;
      }
}

void BlockTessellator::MarkAllDirty() {
  const int min[3] = {0, 0, 0};
  // Spans the whole covered grid; BlockRange clamps the one-block overshoot of end back to the
  // counts.
  const int max[3] = {blockSize * blocksX, blockSize * blocksY, blockSize * blocksZ};
  MarkDirty(min, max);
}

std::vector<int> BlockTessellator::TakeChangedBlocks() {
  std::vector<int> blocks;
  for (int b = 0; b < blockCount; ++b) {
    if (!touched[size_t(b)]) continue;
    blocks.push_back(b);
    // Clearing as it collects reports each change once until the block is touched again.
    touched[size_t(b)] = 0;
  }
  return blocks;
}

int BlockTessellator::DirtyCount() const {
  return int(std::count_if(records.begin(), records.end(),
                           [](const TessBlock& b) { return b.dirty != 0; }));
}

int BlockTessellator::ExtractDirtyBlocks(float budgetSeconds) {
  struct WorkEntry {
    int32_t x, y, z, record;
  };
  std::vector<WorkEntry> work;
  for (int z = 0; z < blocksZ; ++z)
    for (int y = 0; y < blocksY; ++y)
      for (int x = 0; x < blocksX; ++x) {
        int index = BlockIndex(x, y, z);
        // The list is in record order, with x varying fastest, which BlockIndex also gives.
        if (records[size_t(index)].dirty) work.push_back({x, y, z, index});
      }
  const int count = int(work.size());
  if (count == 0) return 0;

  const double deadline = TimeNow() + double(budgetSeconds);
  const int b = blockSize;
  // A static schedule: one contiguous chunk of the list per member, walked in order, so that
  // under a tight budget each member extracts the first blocks of its own chunk.
  const int members = std::min(kTessellationThreads, count);
  // Ceiling division: 10 blocks on 4 members give chunk 3, so the members take blocks 0-2, 3-5,
  // 6-8 and 9. With 5 blocks, chunk 2 leaves member 3 an empty range.
  const int chunk = (count + members - 1) / members;
  RunOnTeam(members, [&](int member) {
    const int end = std::min(count, (member + 1) * chunk);
    for (int i = member * chunk; i < end; ++i) {
      const WorkEntry& e = work[size_t(i)];
      // The deadline is checked before each block. After it passes, the loop runs on without
      // extracting, so the rest stay dirty. A block already started always finishes.
      if (deadline > TimeNow()) {
        TessBlock& block = records[size_t(e.record)];
        ExtractBlock(*grid, b * e.x, b * e.y, b * e.z, b, b, b, block);
        block.dirty = 0;
      }
    }
  });
  return count;
}
