#include <cstring>
#include <vector>

#include "gfx/draw_context.h"
#include "sculpt/block_tessellator.h"

int BlockTessellator::TessellateDirtyBlocks(Draw::DrawContext* draw, float budgetSeconds) {
  const int dirty = ExtractDirtyBlocks(budgetSeconds);
  // Uploads run on this thread: the drawing context belongs to it.
  if (!poolTried_) {
    poolTried_ = true;
    pool_.Create(draw, vertexPoolBytes);
  }
  // The ranges of the blocks about to be uploaded are let go of first; when that leaves none in
  // use (a load re-meshes every block), the pool is handed out afresh, in one piece.
  for (TessBlock& block : records)
    if (block.uploadPending) ReleaseBlockBuffer(block);
  if (pool_.RangesInUse() == 0) pool_.Reset();
  std::vector<uint8_t> staging;
  for (TessBlock& block : records) {
    if (!block.uploadPending) continue;
    block.uploadPending = 0;
    const size_t vertexBytes = block.vertices.size() * sizeof(SculptVertex);
    const size_t indexBytes = block.indices.size() * sizeof(uint32_t);
    if (indexBytes == 0) continue;
    size_t offset = 0;
    if (pool_.Allocate(vertexBytes + indexBytes, &offset)) {
      Draw::Buffer* buffer = pool_.GetBuffer();
      buffer->WriteData(block.vertices.data(), vertexBytes, offset);
      buffer->WriteData(block.indices.data(), indexBytes, offset + vertexBytes);
      block.poolOffset = offset;
      block.poolBytes = vertexBytes + indexBytes;
      block.indexOffset = offset + vertexBytes;
    } else {
      // Rare (the pool is full): the block's own buffer, made with its contents in one piece.
      staging.resize(vertexBytes + indexBytes);
      std::memcpy(staging.data(), block.vertices.data(), vertexBytes);
      std::memcpy(staging.data() + vertexBytes, block.indices.data(), indexBytes);
      block.vertexBuffer = draw->CreateBuffer(staging.data(), staging.size(), Draw::STATIC);
      if (block.vertexBuffer == nullptr) continue;
      block.indexOffset = vertexBytes;
    }
    block.indexCount = int32_t(block.indices.size());
  }
  return dirty;
}

void BlockTessellator::ReleaseBlockBuffer(TessBlock& block) {
  if (block.poolBytes != 0) pool_.Free(block.poolOffset, block.poolBytes);
  block.poolBytes = 0;
  delete block.vertexBuffer;
  block.vertexBuffer = nullptr;
  block.indexCount = 0;
}

void BlockTessellator::DrawBlocks(Draw::DrawContext* draw) const {
  // The index binding belongs to the pipeline's vertex array, bound by the caller; the pool's
  // buffer stays bound across the blocks it holds.
  Draw::Buffer* bound = nullptr;
  for (const TessBlock& block : records) {
    Draw::Buffer* buffer = block.poolBytes != 0 ? pool_.GetBuffer() : block.vertexBuffer;
    if (buffer == nullptr) continue;
    if (buffer != bound) {
      draw->BindIndexBuffer(buffer, true);
      bound = buffer;
    }
    draw->BindVertexBuffer(0, buffer, block.poolBytes != 0 ? block.poolOffset : 0);
    draw->DrawIndexed(Draw::Primitive::TRIANGLE_LIST, block.indexCount, block.indexOffset);
  }
  draw->BindIndexBuffer(nullptr, true);
}

void BlockTessellator::ReleaseBuffers() {
  for (TessBlock& block : records) ReleaseBlockBuffer(block);
  pool_.Release();
  poolTried_ = false;
}
