/*
 * Records sculpting as units of SculptOp records and moves the grid to any point of them. When a
 * unit ends, EndUnit compresses the blocks the listener reports written, taking them from a shadow
 * grid that still holds the state from the unit's start, and then copies those blocks into the
 * shadow. Every move goes through MoveTo. It either restores before-images backwards and replays
 * forwards, or it starts from an anchor (the cleared grid of a reset, a checkpoint or the current
 * grid) and replays forwards. Afterwards SyncShadow realigns the shadow and BuildLog rebuilds the
 * log. EnforceBudget drops the oldest before-images and thins checkpoints to stay within the two
 * budgets.
 */
#include "sculpt/sculpt_history.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/thread_team.h"
#include "sculpt/block_tessellator.h"
#include "sculpt/grid_change_listener.h"
#include "sculpt/slab_replay.h"
#include "sculpt/voxel_grid.h"

namespace {

int BlockSizeOf(const VoxelGrid& grid) {
  return grid.listener ? grid.listener->BlockSize() : kBlockSize;
}

int BlockCountOf(const VoxelGrid& grid) {
  // Integer division drops a partial block; for example, a grid of 100 with blocks of 32 gives 3
  // per axis, so 27 blocks.
  const int perAxis = grid.size / BlockSizeOf(grid);
  return perAxis * perAxis * perAxis;
}

// The blocks written since the last call, in block order. Without a listener every block counts
// as written.
std::vector<int> TakeTouchedBlocks(VoxelGrid& grid) {
  // Taking the changed blocks consumes them, so each call sees only the writes made since the
  // previous call.
  if (grid.listener) return grid.listener->TakeChangedBlocks();
  std::vector<int> blocks;
  const int count = BlockCountOf(grid);
  for (int b = 0; b < count; ++b) blocks.push_back(b);
  return blocks;
}

// Compresses the given blocks of `grid` on the tessellation team: a reset unit or a checkpoint
// covers the whole grid, 85 MB of samples.
std::vector<BlockImage> CaptureBlocks(const VoxelGrid& grid, const std::vector<int>& blocks,
                                      size_t& bytes) {
  std::vector<BlockImage> images(blocks.size());
  const int blockSize = BlockSizeOf(grid);
  // Each index writes only its own slot of `images`, and the sizes are summed only after the team
  // has finished.
  ForEachOnTeam(UsableProcessors(), int(blocks.size()), [&](int i) {
    images[size_t(i)] = CaptureBlockImage(grid, blocks[size_t(i)], blockSize);
  });
  bytes = 0;
  // The struct's own size is counted too, so even an empty image weighs against the budget.
  for (const BlockImage& image : images) bytes += image.bytes.size() + sizeof(BlockImage);
  return images;
}

}  // namespace

SculptHistory::SculptHistory(VoxelGrid* grid, size_t budgetBytes, size_t checkpointBudgetBytes)
    : grid_(grid),
      shadow_(std::make_unique<VoxelGrid>(grid->size, grid->channelCount)),
      budgetBytes_(budgetBytes),
      checkpointBudgetBytes_(checkpointBudgetBytes) {
  std::memcpy(shadow_->samples.data(), grid_->samples.data(),
              size_t(grid_->channelSize) * size_t(grid_->channelCount) * sizeof(int16_t));
  // Marks left over from before the history existed are discarded, so the first unit's
  // before-images cover only its own writes.
  TakeTouchedBlocks(*grid_);
}

SculptHistory::~SculptHistory() = default;

void SculptHistory::BeginUnit(bool resets) {
  if (open_) EndUnit();
  // Dropping redo before pushing makes the new unit follow the current point; an undone tail is
  // lost here.
  DropRedo();
  units_.push_back(Unit{resets, {}, false, {}, 0});
  open_ = true;
  // Record advances `offset`, so the position stays at the end of the open unit's records.
  current_ = {units_.size() - 1, 0};
}

void SculptHistory::Record(const SculptOp& op) { Record(&op, 1); }

void SculptHistory::Record(const SculptOp* ops, size_t count) {
  if (!open_) BeginUnit(false);
  std::vector<SculptOp>& records = units_.back().records;
  records.insert(records.end(), ops, ops + count);
  current_.offset += count;
}

void SculptHistory::EndUnit() {
  if (!open_) return;
  open_ = false;
  Unit& unit = units_.back();
  const std::vector<int> blocks = TakeTouchedBlocks(*grid_);
  // The images come from the shadow, which is the grid as the unit began; copying the blocks into
  // the shadow first would store the state after the unit instead.
  unit.before = CaptureBlocks(*shadow_, blocks, unit.beforeBytes);
  unit.hasBefore = true;
  beforeBytes_ += unit.beforeBytes;
  const int blockSize = BlockSizeOf(*grid_);
  for (int b : blocks) CopyBlock(*grid_, *shadow_, b, blockSize);
  current_ = End();
  recordsSinceCheckpoint_ += unit.records.size();
  // When called from EndUnit, current_ is End(), so the checkpoint holds the grid after every
  // unit.
  if (recordsSinceCheckpoint_ >= kCheckpointRecords) TakeCheckpoint();
  EnforceBudget();
}

void SculptHistory::DropRedo() {
  if (current_ == End()) return;
  // For example, with current {3,2}, unit 3 keeps 2 records, units 4 onward go, and checkpoints at
  // unit 4 or later go because they include all of unit 3. With current {3,0}, a checkpoint at
  // unit 3 stays valid.
  size_t firstInvalidCheckpoint = current_.unit + 1;
  if (current_.offset > 0) {
    // The unit keeps the records before the point. Its before-images still restore the grid as
    // it was before the unit: they cover every block the whole unit wrote, a superset.
    units_[current_.unit].records.resize(current_.offset);
    current_ = {current_.unit + 1, 0};
    firstInvalidCheckpoint = current_.unit;
  }
  for (size_t i = current_.unit; i < units_.size(); ++i) beforeBytes_ -= units_[i].beforeBytes;
  units_.resize(current_.unit);
  std::erase_if(checkpoints_, [&](const Checkpoint& c) {
    if (c.unit < firstInvalidCheckpoint) return false;
    checkpointBytes_ -= c.bytes;
    return true;
  });
  // The count restarts from the newest surviving checkpoint, so the next checkpoint comes
  // kCheckpointRecords after it.
  const size_t since = checkpoints_.empty() ? 0 : checkpoints_.back().unit;
  recordsSinceCheckpoint_ = 0;
  for (size_t i = since; i < units_.size(); ++i) recordsSinceCheckpoint_ += units_[i].records.size();
}

void SculptHistory::TakeCheckpoint() {
  // A second checkpoint at the same unit would hold the same grid.
  if (!checkpoints_.empty() && checkpoints_.back().unit == current_.unit) return;
  std::vector<int> all(size_t(BlockCountOf(*grid_)));
  for (size_t b = 0; b < all.size(); ++b) all[b] = int(b);
  Checkpoint checkpoint;
  checkpoint.unit = current_.unit;
  checkpoint.blocks = CaptureBlocks(*grid_, all, checkpoint.bytes);
  checkpointBytes_ += checkpoint.bytes;
  checkpoints_.push_back(std::move(checkpoint));
  recordsSinceCheckpoint_ = 0;
}

void SculptHistory::EnforceBudget() {
  // The oldest units lose their before-images first; undo past them replays from a checkpoint.
  for (size_t i = 0; i < units_.size() && beforeBytes_ > budgetBytes_; ++i) {
    Unit& unit = units_[i];
    if (!unit.hasBefore) continue;
    beforeBytes_ -= unit.beforeBytes;
    unit.before.clear();
    unit.before.shrink_to_fit();
    unit.beforeBytes = 0;
    unit.hasBefore = false;
    if (i + 1 == units_.size() && !budgetWarned_) {
      budgetWarned_ = true;
      Log(LogLevel::Warning,
          "History: one unit needs more than the undo budget of %zu MiB; undo replays it from a "
          "checkpoint instead",
          budgetBytes_ >> 20);
    }
  }
  // Checkpoints are thinned, keeping the newest, so they always span the whole history.
  while (checkpointBytes_ > checkpointBudgetBytes_ && checkpoints_.size() > 1) {
    std::vector<Checkpoint> kept;
    checkpointBytes_ = 0;
    for (size_t i = 0; i < checkpoints_.size(); ++i) {
      // The newest checkpoint and every second one before it are kept; with 5 checkpoints, indices
      // 4, 2 and 0 stay, and with 4, indices 3 and 1 stay.
      if ((checkpoints_.size() - 1 - i) % 2 != 0) continue;
      checkpointBytes_ += checkpoints_[i].bytes;
      kept.push_back(std::move(checkpoints_[i]));
    }
    checkpoints_ = std::move(kept);
  }
  // A single checkpoint over budget is dropped too; moves then replay from a reset or from the
  // empty grid.
  if (checkpointBytes_ > checkpointBudgetBytes_ && checkpoints_.size() == 1) {
    checkpointBytes_ = 0;
    checkpoints_.clear();
  }
}

size_t SculptHistory::UnitsWithBeforeImages() const {
  return size_t(std::count_if(units_.begin(), units_.end(),
                              [](const Unit& unit) { return unit.hasBefore; }));
}

// A unit with no records counts as one step. For units of 3, 0 and 2 records, StepOf({2,1}) is
// 3+1+1 = 5 and StepCount() is 6.
size_t SculptHistory::StepOf(HistoryPosition at) const {
  size_t step = 0;
  for (size_t u = 0; u < at.unit && u < units_.size(); ++u)
    step += std::max<size_t>(units_[u].records.size(), 1);
  return step + at.offset;
}

size_t SculptHistory::StepCount() const { return StepOf(End()); }

HistoryPosition SculptHistory::PositionOfStep(size_t step) const {
  for (size_t u = 0; u < units_.size(); ++u) {
    const size_t records = units_[u].records.size();
    const size_t width = std::max<size_t>(records, 1);
    // For the same units, step 3 gives {1,0} and step 4 gives {2,0}; a step equal to StepCount()
    // falls through to End().
    if (step < width) return {u, step};
    step -= width;
  }
  return End();
}

bool SculptHistory::Undo(std::vector<SculptOp>& log) {
  if (open_) EndUnit();
  if (current_ == HistoryPosition{}) {
    Log(LogLevel::Info, "Undo: nothing to undo");
    return false;
  }
  // Undo from inside a unit goes to that unit's start, and from a unit boundary it goes to the
  // previous unit's start; unit is at least 1 there, because current_ is not {0,0}.
  const HistoryPosition target =
      current_.offset > 0 ? HistoryPosition{current_.unit, 0} : HistoryPosition{current_.unit - 1, 0};
  return MoveTo(target, log);
}

bool SculptHistory::Redo(std::vector<SculptOp>& log) {
  if (open_) EndUnit();
  if (current_ == End()) {
    Log(LogLevel::Info, "Redo: nothing to redo");
    return false;
  }
  // From the middle of a unit, this finishes that unit.
  return MoveTo({current_.unit + 1, 0}, log);
}

bool SculptHistory::MoveToStep(size_t step, std::vector<SculptOp>& log) {
  if (open_) EndUnit();
  const size_t steps = StepCount();
  // A step equal to the count is allowed: it is the end.
  if (step > steps) {
    Log(LogLevel::Warning, "History: step %zu is past the end (%zu steps); nothing changed", step,
        steps);
    return false;
  }
  return MoveTo(PositionOfStep(step), log);
}

// Every unit from the target's unit up to the current point must still hold its images. For
// example, from {5,0} to {3,1}, units 4 and 3 are checked, and then one record is replayed from
// {3,0}.
bool SculptHistory::UndoChainReaches(HistoryPosition target) const {
  HistoryPosition p = current_;
  if (p.offset > 0) {
    if (!units_[p.unit].hasBefore) return false;
    p.offset = 0;
  }
  for (; p.unit > target.unit; --p.unit)
    if (!units_[p.unit - 1].hasBefore) return false;
  return true;
}

bool SculptHistory::MoveTo(HistoryPosition target, std::vector<SculptOp>& log) {
  if (target != current_) {
    if (target < current_ && UndoChainReaches(target)) {
      // Back through the before-images to the start of the target's unit, then forward.
      HistoryPosition p = current_;
      if (p.offset > 0) RestoreBlocks(units_[p.unit].before);
      p.offset = 0;
      for (; p.unit > target.unit; --p.unit) RestoreBlocks(units_[p.unit - 1].before);
      ApplyForward(p, target, false);
    } else {
      // From the latest known grid at or before the target: the current one when the target lies
      // ahead, a checkpoint, or the empty grid right after a unit that reset the sculpture.
      HistoryPosition from{};
      enum class Anchor { Empty, Current, Checkpoint } anchor = Anchor::Empty;
      const Checkpoint* checkpoint = nullptr;
      for (size_t r = 0; r <= target.unit && r < units_.size(); ++r)
        if (units_[r].resets && (r < target.unit || target.offset > 0)) from = {r, 0};
      for (const Checkpoint& c : checkpoints_) {
        // At the same point the empty grid of a reset is later than the checkpoint before it.
        const HistoryPosition at{c.unit, 0};
        if (at <= target && at > from) {
          from = at;
          anchor = Anchor::Checkpoint;
          checkpoint = &c;
        }
      }
      // The current grid wins ties because it needs no restore.
      if (current_ <= target && current_ >= from) {
        from = current_;
        anchor = Anchor::Current;
      }
      if (anchor == Anchor::Checkpoint) {
        RestoreBlocks(checkpoint->blocks);
      } else if (anchor == Anchor::Empty) {
        grid_->ClearChannels(kAllChannels);
      }
      ApplyForward(from, target, anchor == Anchor::Empty);
    }
    // The blocks the listener reports as changed by the restore or replay are copied into the
    // shadow, so the next unit's before-images start from this grid.
    SyncShadow();
    current_ = target;
  }
  // The log is rebuilt even when nothing moved.
  BuildLog(log);
  return true;
}

void SculptHistory::ApplyForward(HistoryPosition from, HistoryPosition to, bool clearedAtFrom) {
  // For example, from {2,1} to {4,0}, this replays unit 2 from record 1, all of unit 3, and then
  // stops at unit 4.
  for (size_t u = from.unit; u <= to.unit && u < units_.size(); ++u) {
    const Unit& unit = units_[u];
    const size_t begin = u == from.unit ? from.offset : 0;
    const size_t end = u == to.unit ? to.offset : unit.records.size();
    if (u == to.unit && end == 0) break;
    // Clearing at the start of a reset unit is skipped when MoveTo has already cleared the grid
    // for this same starting point.
    if (unit.resets && begin == 0 && !(clearedAtFrom && u == from.unit))
      grid_->ClearChannels(kAllChannels);
    if (end > begin)
      ReplayRecords(*grid_, unit.records.data() + begin, end - begin, ReplayThreadCount());
  }
}

void SculptHistory::RestoreBlocks(const std::vector<BlockImage>& images) {
  const int blockSize = BlockSizeOf(*grid_);
  // Decompression runs in parallel, while the listener is told of each block's box afterwards, one
  // block at a time.
  ForEachOnTeam(UsableProcessors(), int(images.size()), [&](int i) {
    if (!RestoreBlockImage(*grid_, images[size_t(i)], blockSize))
      Log(LogLevel::Error, "History: block %d did not restore", images[size_t(i)].block);
  });
  for (const BlockImage& image : images) {
    int lo[3];
    BlockOrigin(*grid_, image.block, blockSize, lo);
    const int hi[3] = {lo[0] + blockSize, lo[1] + blockSize, lo[2] + blockSize};
    if (grid_->listener) grid_->listener->SamplesChanged(lo, hi);
  }
}

void SculptHistory::SyncShadow() {
  const int blockSize = BlockSizeOf(*grid_);
  for (int b : TakeTouchedBlocks(*grid_)) CopyBlock(*grid_, *shadow_, b, blockSize);
}

void SculptHistory::BuildLog(std::vector<SculptOp>& log) const {
  // The log starts at the last unit that reset the sculpture, if it has begun.
  size_t first = 0;
  for (size_t u = 0; u <= current_.unit && u < units_.size(); ++u)
    if (units_[u].resets && (u < current_.unit || current_.offset > 0)) first = u;
  log.clear();
  for (size_t u = first; u <= current_.unit && u < units_.size(); ++u) {
    const std::vector<SculptOp>& records = units_[u].records;
    // Only the first `offset` records of the current unit are applied, so only those join the log.
    const size_t count = u == current_.unit ? current_.offset : records.size();
    log.insert(log.end(), records.begin(), records.begin() + ptrdiff_t(count));
  }
}
