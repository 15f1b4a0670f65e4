#include "sculpt/extract_block.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "sculpt/block_tessellator.h"
#include "sculpt/marching_cubes_tables.h"
#include "sculpt/voxel_grid.h"

namespace {

struct SurfaceCell {
  int32_t x, y, z;
  int32_t base;  // sample index of corner 0
  int32_t cubeCase;
  int32_t vertexCount;
  int32_t firstVertex;
};

// Cells per x chunk: a chunk's sample rows (cells + 1 samples) fit one 64-bit inside mask.
constexpr int kChunkCells = 32;
static_assert(kChunkCells + 1 <= 48, "OutsideMask reads three vectors a row at most");

void CellRange(int start, int size, int n, int& first, int& end) {
  end = start + size;
  if (end >= n - 1) end = n - 2;
  first = start <= 0 ? 1 : start;
}

// Bit i set when sample i of the row is below the iso level (outside), for rows of at most 33
// samples. Loads 16 samples at a time; samples past `count` are read (the grid keeps a tail of 64
// so this stays in the allocation) but masked off.
inline uint64_t OutsideMask(const int16_t* row, int count) {
  const __m128i iso = _mm_set1_epi16(kIsoSample);
  auto sixteen = [&](int i) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + 8));
    __m128i bytes = _mm_packs_epi16(_mm_cmplt_epi16(a, iso), _mm_cmplt_epi16(b, iso));
    return uint64_t(uint32_t(_mm_movemask_epi8(bytes))) << i;
  };
  uint64_t mask = 0;
  int i = 0;
  for (; i + 16 <= count; i += 16) mask |= sixteen(i);
  // A whole block's rows hold 33 samples: the one left over is cheaper alone.
  if (count - i == 1) return mask | uint64_t(row[i] < kIsoSample) << i;
  if (count > i) mask |= sixteen(i) & ((uint64_t(1) << count) - 1);
  return mask;
}

// Everything an edge vertex interpolates from one corner, packed as three 4-lane vectors
// (px py pz gx | gy gz r g | b value metal rough) so that an edge vertex is three interpolations
// and its first vector is already the vertex's first 16 bytes. value is the shape sample / 32767;
// interpolated, it is at most 1 and scales to the colour's fourth byte as 0.
struct CornerRecord {
  __m128 v[3];
};

// The grid's channels and strides, looked up once per block.
struct GridView {
  const int16_t* channel[kGridChannels] = {};
  int strideY = 0, strideZ = 0;
  GridView() = default;
  explicit GridView(const VoxelGrid& grid) : strideY(grid.strideY), strideZ(grid.strideZ) {
    for (int c = 0; c < kGridChannels; ++c) channel[c] = grid.ChannelData(c);
  }
};

// Records of the four corners (x..x+3, y, z) at once, one corner per lane until the transposes.
// Lanes past the block's last corner read samples beyond it (the grid keeps a tail) and are never
// used.
void MakeCornerGroup(const GridView& g, int x, int y, int z, CornerRecord* out) {
  const int i = x + y * g.strideY + z * g.strideZ;
  auto load = [](const int16_t* p) {
    __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
  };
  // Gradients by central differences, exact in integers before conversion.
  auto difference = [&](int d) {
    const int16_t* s = g.channel[kChannelShape] + i;
    return _mm_cvtepi32_ps(_mm_sub_epi32(load(s - d), load(s + d)));
  };
  auto channel = [&](int c) { return _mm_cvtepi32_ps(load(g.channel[c] + i)); };
  __m128 px = _mm_add_ps(_mm_set1_ps(float(x)), _mm_setr_ps(0, 1, 2, 3));
  __m128 py = _mm_set1_ps(float(y)), pz = _mm_set1_ps(float(z));
  __m128 gx = difference(1), gy = difference(g.strideY), gz = difference(g.strideZ);
  __m128 red = channel(kChannelRed), green = channel(kChannelGreen), blue = channel(kChannelBlue);
  __m128 metal = channel(kChannelMetalness), rough = channel(kChannelRoughness);
  __m128 value = _mm_mul_ps(channel(kChannelShape), _mm_set1_ps(kSampleToFloat));
  _MM_TRANSPOSE4_PS(px, py, pz, gx);
  _MM_TRANSPOSE4_PS(gy, gz, red, green);
  _MM_TRANSPOSE4_PS(blue, value, metal, rough);
  const __m128 rows[3][4] = {{px, py, pz, gx}, {gy, gz, red, green}, {blue, value, metal, rough}};
  for (int k = 0; k < 4; ++k) {
    out[k].v[0] = rows[0][k];
    out[k].v[1] = rows[1][k];
    out[k].v[2] = rows[2][k];
  }
}

// An edge vertex is interpolated from its first corner towards its second, so the same physical
// edge gives bit-identical vertices in every cell that walks it in the same direction. Edges
// along x and y are walked forwards (+) by some edges of the table and backwards (-) by others;
// edges along z always forwards. The first cell to reach a physical edge makes the vertex of
// every direction that some cell of the block walks, from one pair of corner records, and the
// others look them up. A physical edge is named by its lower sample and its axis:
//   planes: 0 = the cells' lower sample plane, 1 = the upper one, 2 = the z edges between them.
// Edges 2, 3, 6 and 7 walk their physical edges backwards (bits of kBackwardEdges).
struct CellEdge {
  uint8_t plane, axis, dx, dy;  // (dx, dy): the lower sample from the cell's corner 0
};
constexpr CellEdge kCellEdge[12] = {
    {0, 0, 0, 0}, {0, 1, 1, 0}, {0, 0, 0, 1}, {0, 1, 0, 0},  // (0,1) (1,2) (2,3) (3,0)
    {1, 0, 0, 0}, {1, 1, 1, 0}, {1, 0, 0, 1}, {1, 1, 0, 0},  // the same one plane up
    {2, 2, 0, 0}, {2, 2, 1, 0}, {2, 2, 1, 1}, {2, 2, 0, 1},  // along z
};
constexpr unsigned kBackwardEdges = 0xCC;

// A physical edge's vertices: valid when stamp equals its plane's current generation.
struct EdgeEntry {
  uint32_t stamp;
  uint32_t vertex[2];  // forwards, backwards
  uint32_t unused;
};

// Per-thread memo of corner records and edge vertices for the cells of one block. Cells arrive z
// slab by z slab, so the records of two sample planes and the edges of two planes and the z edges
// between them are enough; moving up one slab keeps the upper planes as the new lower ones. An
// entry is valid when its stamp equals its plane's current generation, so forgetting a plane is
// one counter increment.
class SurfaceCache {
 public:
  void Begin(const VoxelGrid& grid, int xs, int xe, int ys, int ye, SculptVertex* vertices) {
    vertices_ = vertices;
    vertexCount_ = 0;
    view_ = GridView(grid);
    xs_ = xs, xe_ = xe, ys_ = ys, ye_ = ye;
    // Rows padded to whole groups of four corners, which are built together.
    rowLength_ = (xe - xs + 1 + 3) & ~3;
    const size_t planeSize = size_t(rowLength_) * size_t(ye - ys + 1);
    if (planeSize > capacity_) {
      capacity_ = planeSize;
      // All zeroed, so that the pages are in place before the first block (this runs once per
      // thread, when its tessellation team is prepared).
      for (int k = 0; k < 2; ++k) {
        cornerStorage_[k].reset(new CornerRecord[planeSize]());
        cornerStampStorage_[k].reset(new uint32_t[planeSize]());
      }
      edgeStorage_.reset(new EdgeEntry[planeSize * 6]());
      generation_ = 0;
    }
    for (int k = 0; k < 2; ++k) {
      corners_[k] = cornerStorage_[k].get();
      cornerStamps_[k] = cornerStampStorage_[k].get();
    }
    // Each plane holds two entries a sample: the x and the y edge, or the z edge and a gap.
    for (int k = 0; k < 3; ++k) planeStart_[k] = ptrdiff_t(planeSize) * 2 * k;
    z_ = -2;
  }

  // Moves to the cells of slab z (sample planes z and z + 1).
  void SetZ(int z) {
    if (z == z_) return;
    if (z == z_ + 1) {
      std::swap(corners_[0], corners_[1]);
      std::swap(cornerStamps_[0], cornerStamps_[1]);
      std::swap(planeStart_[0], planeStart_[1]);
      std::swap(planeGeneration_[0], planeGeneration_[1]);
    } else {
      planeGeneration_[0] = NextGeneration();
    }
    planeGeneration_[1] = NextGeneration();
    planeGeneration_[2] = NextGeneration();
    z_ = z;
    // Where each edge of a cell finds its entry, counted from the cell's first entry, and the
    // stamp that makes the entry valid.
    for (int e = 0; e < 12; ++e) {
      const CellEdge& edge = kCellEdge[e];
      const int sample = edge.dx + edge.dy * rowLength_;
      edgeEntry_[e] = planeStart_[edge.plane] + sample * 2 + (edge.plane == 2 ? 0 : edge.axis);
      edgeGeneration_[e] = planeGeneration_[edge.plane];
    }
  }

  // Writes the vertex index of every edge in `edges` (bits of the edge table) of the cell (x, y)
  // of the current slab into edgeVertex.
  void CellEdges(unsigned edges, int x, int y, uint32_t* edgeVertex) {
    const int cellIndex = (y - ys_) * rowLength_ + (x - xs_);
    EdgeEntry* const cellEntries = edgeStorage_.get() + 2 * cellIndex;
    while (edges) {
      const int e = __builtin_ctz(edges);
      edges &= edges - 1;
      EdgeEntry& entry = cellEntries[edgeEntry_[e]];
      if (entry.stamp != edgeGeneration_[e]) MakeEdgeVertices(e, x, y, cellIndex, entry);
      edgeVertex[e] = entry.vertex[(kBackwardEdges >> e) & 1];
    }
  }

  uint32_t VertexCount() const { return vertexCount_; }

 private:
  // Makes the vertices of a physical edge in each direction some cell of the block walks it:
  // forwards along x from a sample row with cells above it in y, backwards from one with cells
  // below; forwards along y from a sample column with cells before it in x, backwards from one
  // with cells after; along z always and only forwards. The block's vertex count is summed by
  // the same rule.
  void MakeEdgeVertices(int e, int x, int y, int cellIndex, EdgeEntry& entry) {
    const CellEdge& edge = kCellEdge[e];
    const int sx = x + edge.dx, sy = y + edge.dy;
    const size_t lower = size_t(cellIndex + edge.dx + edge.dy * rowLength_);
    const int lowerPlane = edge.plane == 1 ? 1 : 0;
    const CornerRecord* a = &Corner(lowerPlane, lower, sx, sy);
    const CornerRecord* b;
    bool forwards = true, backwards = false;
    if (edge.axis == 0) {
      b = &Corner(lowerPlane, lower + 1, sx + 1, sy);
      forwards = sy < ye_, backwards = sy > ys_;
    } else if (edge.axis == 1) {
      b = &Corner(lowerPlane, lower + size_t(rowLength_), sx, sy + 1);
      forwards = sx > xs_, backwards = sx < xe_;
    } else {
      b = &Corner(1, lower, sx, sy);
    }
    if (forwards) {
      Interpolate(*a, *b, reinterpret_cast<__m128i*>(vertices_ + vertexCount_));
      entry.vertex[0] = vertexCount_++;
    }
    if (backwards) {
      Interpolate(*b, *a, reinterpret_cast<__m128i*>(vertices_ + vertexCount_));
      entry.vertex[1] = vertexCount_++;
    }
    entry.stamp = edgeGeneration_[e];
  }

  // The record of sample (x, y) of plane 0 or 1, at `index` within the plane.
  const CornerRecord& Corner(int plane, size_t index, int x, int y) {
    const size_t group = index >> 2;
    if (cornerStamps_[plane][group] != planeGeneration_[plane]) {
      MakeCornerGroup(view_, x - int(index & 3), y, z_ + plane, corners_[plane] + group * 4);
      cornerStamps_[plane][group] = planeGeneration_[plane];
    }
    return corners_[plane][index];
  }

  // Writes the vertex where the surface crosses from corner a towards corner b.
  static void Interpolate(const CornerRecord& a, const CornerRecord& b, __m128i* out) {
    // t = (iso - a.value) / (b.value - a.value) in every lane.
    const __m128 va = _mm_shuffle_ps(a.v[2], a.v[2], _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 vb = _mm_shuffle_ps(b.v[2], b.v[2], _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 vt = _mm_div_ps(_mm_sub_ps(_mm_set1_ps(kIsoLevel), va), _mm_sub_ps(vb, va));
    __m128 v0 = _mm_add_ps(a.v[0], _mm_mul_ps(vt, _mm_sub_ps(b.v[0], a.v[0])));
    __m128 v1 = _mm_add_ps(a.v[1], _mm_mul_ps(vt, _mm_sub_ps(b.v[1], a.v[1])));
    __m128 v2 = _mm_add_ps(a.v[2], _mm_mul_ps(vt, _mm_sub_ps(b.v[2], a.v[2])));
    // Attributes: x/128 rounded to nearest even, clamped to 0..255 by the saturating packs.
    const __m128 attributeScale = _mm_set1_ps(0.0078125f);
    __m128i i1 = _mm_cvtps_epi32(_mm_mul_ps(v1, attributeScale));
    __m128i i2 = _mm_cvtps_epi32(_mm_mul_ps(v2, attributeScale));
    __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(i1, i2), _mm_setzero_si128());
    // bytes 2..9 are r g b 0 metal rough 0 0: the colour and material words.
    __m128i words = _mm_srli_si128(bytes, 2);
    _mm_storeu_si128(out, _mm_castps_si128(v0));
    _mm_storeu_si128(out + 1, _mm_unpacklo_epi64(_mm_castps_si128(v1), words));
  }

  uint32_t NextGeneration() {
    if (++generation_ == 0) {  // wrapped: old stamps could match again, so wipe them
      for (int k = 0; k < 2; ++k) {
        std::fill_n(cornerStampStorage_[k].get(), capacity_, 0u);
      }
      std::fill_n(edgeStorage_.get(), capacity_ * 6, EdgeEntry{});
      // Every plane gets a generation no stamp holds: all entries are forgotten.
      planeGeneration_[0] = 1, planeGeneration_[1] = 2, planeGeneration_[2] = 3;
      generation_ = 4;
    }
    return generation_;
  }

  GridView view_;
  SculptVertex* vertices_ = nullptr;
  uint32_t vertexCount_ = 0;
  int xs_ = 0, xe_ = 0, ys_ = 0, ye_ = 0, rowLength_ = 0, z_ = -2;
  ptrdiff_t planeStart_[3] = {};
  ptrdiff_t edgeEntry_[12] = {};
  uint32_t edgeGeneration_[12] = {};
  size_t capacity_ = 0;
  uint32_t generation_ = 0;
  uint32_t planeGeneration_[3] = {};
  // Plain pointers into the storage below: the hot path indexes them without reloading
  // container internals after every store.
  CornerRecord* corners_[2] = {};
  uint32_t* cornerStamps_[2] = {};
  std::unique_ptr<CornerRecord[]> cornerStorage_[2];
  std::unique_ptr<uint32_t[]> cornerStampStorage_[2];
  std::unique_ptr<EdgeEntry[]> edgeStorage_;
};

// Each thread's scratch, kept from block to block.
std::vector<SurfaceCell>& ThreadCells() {
  thread_local std::vector<SurfaceCell> cells;
  return cells;
}
std::vector<uint64_t>& ThreadMasks() {
  thread_local std::vector<uint64_t> masks;
  return masks;
}
SurfaceCache& ThreadCache() {
  thread_local SurfaceCache cache;
  return cache;
}
// Writes the indices of one crossed cell's triangles.
void EmitCell(SurfaceCache& cache, const SurfaceCell& cell, uint32_t* out) {
  uint32_t edgeVertex[12];
  cache.CellEdges(kEdgeTable[cell.cubeCase], cell.x, cell.y, edgeVertex);
  const int8_t* row = kTriTable[cell.cubeCase];
  for (int j = 0; j < cell.vertexCount; j += 3) {
    out[j] = edgeVertex[row[j]];
    out[j + 1] = edgeVertex[row[j + 1]];
    out[j + 2] = edgeVertex[row[j + 2]];
  }
}

// The number of vertices the block's cells make: one for each direction in which a cell of the
// block walks a crossed edge (the rule of SurfaceCache::MakeEdgeVertices), counted from the rows'
// masks. Knowing it first lets the extraction write the vertices straight into their list.
__attribute__((always_inline)) inline size_t CountVertices(const uint64_t* masks, int chunks,
                                                          int xs, int xe, int ys, int ye, int zs,
                                                          int ze) {
  const int rowsY = ye - ys + 1, rowsZ = ze - zs + 1;
  size_t count = 0;
  for (int c = 0; c < chunks; ++c) {
    const int cellCount = std::min(kChunkCells, xe - (xs + c * kChunkCells));
    const uint64_t cells = (uint64_t(1) << cellCount) - 1;
    // Each sample once: the last sample of a chunk is the first of the next one.
    const uint64_t samples = c == chunks - 1 ? cells | (uint64_t(1) << cellCount) : cells;
    // Along y both directions, except backwards from the last sample column and forwards from
    // the first.
    const uint64_t firstSample = c == 0 ? 1 : 0;
    const uint64_t lastSample = c == chunks - 1 ? uint64_t(1) << cellCount : 0;
    const uint64_t* m = masks + size_t(c) * rowsY * rowsZ;
    for (int z = 0; z < rowsZ; ++z)
      for (int y = 0; y < rowsY; ++y) {
        const uint64_t row = m[z * rowsY + y];
        const int xWays = (y < rowsY - 1) + (y > 0);
        count += size_t(xWays * __builtin_popcountll((row ^ (row >> 1)) & cells));
        if (y < rowsY - 1) {
          const uint64_t crossed = (row ^ m[z * rowsY + y + 1]) & samples;
          count += size_t(2 * __builtin_popcountll(crossed)) - ((crossed & firstSample) != 0) -
                   ((crossed & lastSample) != 0);
        }
        if (z < rowsZ - 1)
          count += size_t(__builtin_popcountll((row ^ m[(z + 1) * rowsY + y]) & samples));
      }
  }
  return count;
}

// The same with the processor's population count instruction, where it has one (the plain build
// counts bits with a library call).
__attribute__((target("popcnt"))) size_t CountVerticesPopcnt(const uint64_t* masks, int chunks,
                                                             int xs, int xe, int ys, int ye,
                                                             int zs, int ze) {
  return CountVertices(masks, chunks, xs, xe, ys, ye, zs, ze);
}
size_t CountVerticesPlain(const uint64_t* masks, int chunks, int xs, int xe, int ys, int ye,
                          int zs, int ze) {
  return CountVertices(masks, chunks, xs, xe, ys, ye, zs, ze);
}
using CountFunction = size_t (*)(const uint64_t*, int, int, int, int, int, int, int);
CountFunction VertexCounter() {
  static const CountFunction counter =
      __builtin_cpu_supports("popcnt") ? CountVerticesPopcnt : CountVerticesPlain;
  return counter;
}

}  // namespace

void ExtractBlock(const VoxelGrid& grid, int x0, int y0, int z0, int sizeX, int sizeY, int sizeZ,
                  TessBlock& block) {
  const int n = grid.size;
  int xs, xe, ys, ye, zs, ze;
  CellRange(x0, sizeX, n, xs, xe);
  CellRange(y0, sizeY, n, ys, ye);
  CellRange(z0, sizeZ, n, zs, ze);

  std::vector<SurfaceCell>& cellStorage = ThreadCells();
  std::vector<uint64_t>& masks = ThreadMasks();
  // Room for every cell of the box, written through a plain pointer: the list only grows.
  SurfaceCell* cells = nullptr;
  size_t crossedCells = 0;
  int32_t vertexTotal = 0;
  int chunks = 0;

  if (xs < xe && ys < ye && zs < ze) {
    const uint8_t* vertexCounts = VertexCountTable();
    const int16_t* shape = grid.ChannelData(kChannelShape);
    const int rowsY = ye - ys + 1, rowsZ = ze - zs + 1;
    chunks = (xe - xs + kChunkCells - 1) / kChunkCells;
    bool anyOutside = false, anyInside = false;
    // Classify every sample row the block's cells touch once, as bit masks; each row is then
    // shared by the four cell rows around it, and whole rows of uncrossed cells are skipped.
    masks.resize(size_t(chunks) * rowsY * rowsZ);
    for (int c = 0; c < chunks; ++c) {
      const int cx = xs + c * kChunkCells;
      const int count = std::min(kChunkCells, xe - cx) + 1;
      uint64_t* m = masks.data() + size_t(c) * rowsY * rowsZ;
      const uint64_t full = count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
      for (int z = zs; z <= ze; ++z) {
        const int16_t* row = shape + grid.Index(cx, ys, z);
        for (int y = 0; y < rowsY; ++y, row += grid.strideY) {
          const uint64_t mask = OutsideMask(row, count);
          m[(z - zs) * rowsY + y] = mask;
          anyOutside |= mask != 0;
          anyInside |= mask != full;
        }
      }
    }
    // Cells are crossed only where the block holds samples on both sides of the surface.
    if (!(anyOutside && anyInside)) chunks = 0;
    const size_t boxCells = size_t(xe - xs) * size_t(ye - ys) * size_t(ze - zs);
    if (chunks != 0 && cellStorage.size() < boxCells) cellStorage.resize(boxCells);
    cells = cellStorage.data();

    for (int z = zs; z < ze; ++z) {
      for (int y = ys; y < ye; ++y) {
        for (int c = 0; c < chunks; ++c) {
          const int cx = xs + c * kChunkCells;
          const int cellCount = std::min(kChunkCells, xe - cx);
          const uint64_t* m = masks.data() + size_t(c) * rowsY * rowsZ;
          const uint64_t m00 = m[(z - zs) * rowsY + (y - ys)];
          const uint64_t m10 = m[(z - zs) * rowsY + (y + 1 - ys)];
          const uint64_t m01 = m[(z + 1 - zs) * rowsY + (y - ys)];
          const uint64_t m11 = m[(z + 1 - zs) * rowsY + (y + 1 - ys)];
          const uint64_t allOut =
              m00 & (m00 >> 1) & m10 & (m10 >> 1) & m01 & (m01 >> 1) & m11 & (m11 >> 1);
          const uint64_t allIn =
              ~(m00 | (m00 >> 1) | m10 | (m10 >> 1) | m01 | (m01 >> 1) | m11 | (m11 >> 1));
          uint64_t crossed = ~(allOut | allIn) & ((uint64_t(1) << cellCount) - 1);
          while (crossed) {
            const int i = __builtin_ctzll(crossed);
            crossed &= crossed - 1;
            // Corners 0,1 and 4,5 run along +x, corners 3,2 and 7,6 too but are numbered
            // backwards: swap the two bits of those pairs.
            static constexpr uint8_t kSwap[4] = {0, 2, 1, 3};
            const int cubeCase = int((m00 >> i) & 3) | kSwap[(m10 >> i) & 3] << 2 |
                                 int((m01 >> i) & 3) << 4 | kSwap[(m11 >> i) & 3] << 6;
            const int x = cx + i;
            const int count = vertexCounts[cubeCase];
            cells[crossedCells++] = {x, y, z, grid.Index(x, y, z), cubeCase, count, vertexTotal};
            vertexTotal += count;
          }
        }
      }
    }
  }

  block.indices.resize(size_t(vertexTotal));
  if (crossedCells == 0) {
    block.vertices.clear();
  } else {
    const size_t vertexCount = VertexCounter()(masks.data(), chunks, xs, xe, ys, ye, zs, ze);
    block.vertices.resize(vertexCount);
    SurfaceCache& cache = ThreadCache();
    cache.Begin(grid, xs, xe, ys, ye, block.vertices.data());
    uint32_t* out = block.indices.data();
    // Classification read only the shape channel; the colour channels of a crossed cell are
    // usually not cached yet. Ask for the lines of a cell a few places ahead, once per line.
    constexpr size_t kLookAhead = 8;
    int lastLine = -1;
    auto prefetch = [&](const SurfaceCell& cell) {
      const int line = cell.base >> 5;
      if (line == lastLine) return;
      lastLine = line;
      const int rows[4] = {0, grid.strideY, grid.strideZ, grid.strideY + grid.strideZ};
      for (int c = 0; c < kGridChannels; ++c)
        for (int r : rows)
          _mm_prefetch(reinterpret_cast<const char*>(grid.ChannelData(c) + cell.base + r),
                       _MM_HINT_T0);
    };
    for (size_t j = 0; j < std::min(kLookAhead, crossedCells); ++j) prefetch(cells[j]);
    for (size_t j = 0; j < crossedCells; ++j) {
      if (j + kLookAhead < crossedCells) prefetch(cells[j + kLookAhead]);
      const SurfaceCell& cell = cells[j];
      cache.SetZ(cell.z);
      EmitCell(cache, cell, out + cell.firstVertex);
    }
    // The count and the cells' vertices follow one rule; if they ever parted, the list would
    // already have been overrun.
    if (cache.VertexCount() != vertexCount) {
      std::fprintf(stderr, "ExtractBlock: %u vertices made, %zu counted\n", cache.VertexCount(),
                   vertexCount);
      std::abort();
    }
  }

  block.dirty = 0;
  block.uploadPending = 1;
}

void PrepareExtractionScratch(const VoxelGrid& grid, int blockSize) {
  // Every cell of the block crossed, and the sample rows of one cell more per axis.
  const size_t cells = size_t(blockSize) * size_t(blockSize) * size_t(blockSize);
  const size_t chunks = size_t((blockSize + kChunkCells - 1) / kChunkCells);
  // Sized, not reserved: the pages are written now, not by the first block.
  ThreadCells().resize(cells);
  ThreadMasks().resize(chunks * size_t(blockSize + 1) * size_t(blockSize + 1));
  if (grid.size > blockSize) ThreadCache().Begin(grid, 0, blockSize, 0, blockSize, nullptr);
}
