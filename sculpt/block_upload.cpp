#include <algorithm>
#include <cstring>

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
  std::vector<uint8_t>& staging = uploadStaging_;
  for (TessBlock& block : records) {
    if (!block.uploadPending) continue;
    block.uploadPending = 0;
    if (block.indices.empty()) continue;
    const size_t vertexBytes = block.vertices.size() * sizeof(SculptVertex);
    const size_t count = block.indices.size();
    const uint32_t* indices = block.indices.data();
    block.pieces.clear();
    int32_t indexSize = 2;
    for (size_t first = 0; first < count; first += kIndicesPerDraw) {
      const size_t end = std::min(count, first + size_t(kIndicesPerDraw));
      const auto range = std::minmax_element(indices + first, indices + end);
      const uint32_t low = *range.first, high = *range.second;
      block.pieces.push_back({int32_t(low), int32_t(high - low + 1)});
      if (high - low > 0xFFFF) indexSize = 4;
    }
    // Vertices, then each piece's indices from its first vertex, in one piece of memory.
    staging.resize(vertexBytes + count * size_t(indexSize));
    std::memcpy(staging.data(), block.vertices.data(), vertexBytes);
    uint8_t* out = staging.data() + vertexBytes;
    for (size_t p = 0; p < block.pieces.size(); ++p) {
      const size_t first = p * size_t(kIndicesPerDraw);
      const size_t end = std::min(count, first + size_t(kIndicesPerDraw));
      const uint32_t low = uint32_t(block.pieces[p].firstVertex);
      if (indexSize == 2) {
        uint16_t* out16 = reinterpret_cast<uint16_t*>(out);
        for (size_t k = first; k < end; ++k) out16[k] = uint16_t(indices[k] - low);
      } else {
        uint32_t* out32 = reinterpret_cast<uint32_t*>(out);
        for (size_t k = first; k < end; ++k) out32[k] = indices[k] - low;
      }
    }
    size_t offset = 0;
    if (pool_.Allocate(staging.size(), &offset)) {
      pool_.GetBuffer()->WriteData(staging.data(), staging.size(), offset);
      block.poolOffset = offset;
      block.poolBytes = staging.size();
      block.indexOffset = offset + vertexBytes;
    } else {
      // Rare (the pool is full): a buffer of the block's own.
      block.vertexBuffer = draw->CreateBuffer(staging.data(), staging.size(), Draw::STATIC);
      if (block.vertexBuffer == nullptr) continue;
      block.indexOffset = vertexBytes;
    }
    block.indexCount = int32_t(block.indices.size());
    block.indexBytes = indexSize;
  }
  return dirty;
}

void BlockTessellator::ReleaseBlockBuffer(TessBlock& block) {
  if (block.poolBytes != 0) pool_.Free(block.poolOffset, block.poolBytes);
  block.poolBytes = 0;
  delete block.vertexBuffer;
  block.vertexBuffer = nullptr;
  block.indexCount = 0;
  block.pieces.clear();
}

void BlockTessellator::DrawBlocks(Draw::DrawContext* draw) const {
  // The index binding belongs to the pipeline's vertex array, bound by the caller; it changes
  // only where the buffer or the index size does.
  Draw::Buffer* bound = nullptr;
  int32_t boundIndexBytes = 0;
  for (const TessBlock& block : records) {
    Draw::Buffer* buffer = block.poolBytes != 0 ? pool_.GetBuffer() : block.vertexBuffer;
    if (buffer == nullptr || block.indexCount == 0) continue;
    if (buffer != bound || block.indexBytes != boundIndexBytes) {
      draw->BindIndexBuffer(buffer, block.indexBytes == 4);
      bound = buffer;
      boundIndexBytes = block.indexBytes;
    }
    const size_t vertices = block.poolBytes != 0 ? block.poolOffset : 0;
    for (size_t p = 0; p < block.pieces.size(); ++p) {
      const TessBlock::DrawPiece& piece = block.pieces[p];
      const int32_t first = int32_t(p) * kIndicesPerDraw;
      draw->BindVertexBuffer(0, buffer, vertices + size_t(piece.firstVertex) * sizeof(SculptVertex));
      draw->DrawIndexed(Draw::Primitive::TRIANGLE_LIST,
                        std::min(kIndicesPerDraw, block.indexCount - first),
                        block.indexOffset + size_t(first) * size_t(block.indexBytes),
                        piece.vertexCount);
    }
  }
  draw->BindIndexBuffer(nullptr, true);
}

void BlockTessellator::ReleaseBuffers() {
  for (TessBlock& block : records) ReleaseBlockBuffer(block);
  pool_.Release();
  poolTried_ = false;
}
