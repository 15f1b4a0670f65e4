/*
 * Writes a tessellated surface as a binary little-endian PLY file. The header gives both element
 * counts up front. Next, each triangle corner of each block is written as a vertex of its own,
 * followed by one face for each three consecutive vertices. Vertices and faces are packed into one
 * reused staging buffer in batches, so memory stays bounded for any size of surface. All output
 * goes through an atomic writer that is opened before the first byte and committed after the last.
 */
#include "tools/loomwork_tool/ply_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "file/atomic_file_writer.h"
#include "sculpt/block_tessellator.h"

// Values are copied straight from memory into the little-endian file.
static_assert(std::endian::native == std::endian::little);

namespace {

// Bytes per packed vertex, matching PackVertex: six floats for position and normal, then five
// bytes for colour and material, 29 bytes with no padding.
constexpr size_t kPlyVertexSize = 6 * sizeof(float) + 5;
// A face is a count byte of 3 followed by three int32 indices, 13 bytes, so a batch of faces fits
// the vertex-sized staging buffer.
constexpr size_t kPlyFaceSize = 1 + 3 * sizeof(int32_t);
// Vertices (or faces) converted per Write call: keeps the staging buffer small and the calls few.
constexpr size_t kBatch = 16384;

// The property order here must match the byte order PackVertex writes, because readers parse the
// binary body by this list alone.
std::string PlyHeader(size_t vertexCount, size_t faceCount) {
  char counts[128];
  std::snprintf(counts, sizeof(counts), "element vertex %zu\n", vertexCount);
  std::string header = "ply\nformat binary_little_endian 1.0\n";
  header += counts;
  header +=
      "property float x\nproperty float y\nproperty float z\n"
      "property float nx\nproperty float ny\nproperty float nz\n"
      "property uchar red\nproperty uchar green\nproperty uchar blue\n"
      "property uchar metalness\nproperty uchar roughness\n";
  std::snprintf(counts, sizeof(counts), "element face %zu\n", faceCount);
  header += counts;
  header += "property list uchar int vertex_indices\nend_header\n";
  return header;
}

// Normalised in double so that very short gradients still come out unit length; a zero gradient
// has no direction and stays zero.
void UnitNormal(const float in[3], float out[3]) {
  const double x = in[0], y = in[1], z = in[2];
  const double length = std::sqrt(x * x + y * y + z * z);
  // The negated test also catches a NaN length, which fails every comparison. For example (3, 4,
  // 0) has length 5 and becomes (0.6, 0.8, 0).
  if (!(length > 0.0) || !std::isfinite(length)) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  out[0] = float(x / length);
  out[1] = float(y / length);
  out[2] = float(z / length);
}

// Converts the position from grid samples to metres by dividing by kSamplesPerMetre and adding the
// grid origin. It returns the byte after the 29 it wrote, so calls chain through the staging
// buffer.
uint8_t* PackVertex(const SculptVertex& v, uint8_t* out) {
  float values[6];
  values[0] = v.position[0] / kSamplesPerMetre + kGridOriginMetres.x;
  values[1] = v.position[1] / kSamplesPerMetre + kGridOriginMetres.y;
  values[2] = v.position[2] / kSamplesPerMetre + kGridOriginMetres.z;
  UnitNormal(v.normal, values + 3);
  std::memcpy(out, values, sizeof(values));
  out += sizeof(values);
  *out++ = v.colour[0];
  *out++ = v.colour[1];
  *out++ = v.colour[2];
  *out++ = v.material[0];
  *out++ = v.material[1];
  return out;
}

}  // namespace

bool WriteBlocksAsPly(const BlockTessellator& blocks, const std::string& path, PlyCounts& counts,
                      std::string& error) {
  size_t vertexCount = 0;
  // Unwelded: every triangle's corners written out in order, three vertices a face.
  for (int b = 0; b < blocks.blockCount; ++b) vertexCount += blocks.Block(b).indices.size();
  // Faces index vertices with the PLY "int" type.
  if (vertexCount > size_t(std::numeric_limits<int32_t>::max())) {
    error = "the surface has too many vertices for a PLY file with int indices";
    return false;
  }
  counts.vertices = vertexCount;
  counts.faces = vertexCount / 3;

  AtomicFileWriter file(path);
  if (!file.Open()) {
    error = file.Error();
    return false;
  }
  const std::string header = PlyHeader(counts.vertices, counts.faces);
  file.Write(header.data(), header.size());

  // Sized for kBatch vertices (16384 × 29 = 475136 bytes), which also covers a batch of 16384
  // faces at 13 bytes each.
  std::vector<uint8_t> staging(kBatch * kPlyVertexSize);
  for (int b = 0; b < blocks.blockCount; ++b) {
    const TessBlock& block = blocks.Block(b);
    for (size_t first = 0; first < block.indices.size(); first += kBatch) {
      const size_t end = std::min(block.indices.size(), first + kBatch);
      uint8_t* out = staging.data();
      for (size_t i = first; i < end; ++i) out = PackVertex(block.Corner(i), out);
      if (!file.Write(staging.data(), size_t(out - staging.data()))) break;
    }
  }

  for (size_t first = 0; first < counts.faces; first += kBatch) {
    const size_t end = std::min(counts.faces, first + kBatch);
    uint8_t* out = staging.data();
    for (size_t f = first; f < end; ++f) {
      // Face f joins the three vertices written for its corners; for example, face 2 uses 6, 7 and
      // 8.
      const int32_t indices[3] = {int32_t(3 * f), int32_t(3 * f + 1), int32_t(3 * f + 2)};
      *out++ = 3;
      std::memcpy(out, indices, sizeof(indices));
      out += sizeof(indices);
    }
    if (!file.Write(staging.data(), size_t(out - staging.data()))) break;
  }

  if (!file.Commit()) {
    error = file.Error();
    return false;
  }
  return true;
}
