/*
 * Reads a mesh file back by its extension and folds every stored position into a MeshBounds box;
 * for glTF it can also recover the box and count that the first accessor declares. Each reader
 * loads the whole file with Slurp and picks positions out of the format's own layout. It hands
 * each point to Add, which seeds lo and hi from the first point, widens them afterwards and counts
 * positions as it goes. Binary layouts go through AddFloats, which checks that the whole span fits
 * before copying any float. Both public entries reset their output first, and a false return
 * leaves a reason in error.
 */
#include "tests/support/mesh_file_bounds.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Binary mode returns the bytes unchanged, which the binary readers rely on; if the file cannot be
// opened, error names the path and data is left as it was.
bool Slurp(const std::string& path, std::string& data, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open '" + path + "'";
    return false;
  }
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void Add(MeshBounds& bounds, const double p[3]) {
  for (int a = 0; a < 3; ++a) {
    // The position count doubles as the empty flag: the first point sets lo and hi outright,
    // because the zeroed defaults would otherwise drag every box toward the origin. For example, a
    // lone point (2,3,4) gives lo = hi = (2,3,4), not lo = (0,0,0).
    bounds.lo[a] = bounds.positions == 0 ? p[a] : std::min(bounds.lo[a], p[a]);
    bounds.hi[a] = bounds.positions == 0 ? p[a] : std::max(bounds.hi[a], p[a]);
  }
  ++bounds.positions;
}

// Little-endian float triples `stride` bytes apart.
bool AddFloats(const std::string& data, size_t offset, size_t count, size_t stride,
               MeshBounds& bounds, std::string& error) {
  // Tests the last triple without forming offset + count * stride: the first triple needs 12 bytes
  // and the remaining count - 1 need a full stride each within what is left. For example, 3
  // triples 12 apart from offset 0 need (size - 12) / 12 >= 2, so size >= 36. A count of 0 passes
  // without looking at offset.
  const bool fits = count == 0 || (offset <= data.size() && data.size() - offset >= 12 &&
                                    (data.size() - offset - 12) / stride >= count - 1);
  if (!fits) {
    error = "the file is shorter than its positions";
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    float f[3];
    // memcpy reads the possibly unaligned bytes without a cast; the floats are taken in host byte
    // order.
    std::memcpy(f, data.data() + offset + i * stride, sizeof f);
    // Widening to double lets the same Add serve OBJ, whose coordinates are parsed as doubles.
    const double p[3] = {f[0], f[1], f[2]};
    Add(bounds, p);
  }
  return true;
}

bool PlyBounds(const std::string& data, MeshBounds& bounds, std::string& error) {
  // The header ends at the first "end_header\n", and end + 11 steps over those 11 characters to
  // the first vertex byte.
  const size_t end = data.find("end_header\n");
  unsigned long long count = 0;
  const size_t at = data.find("element vertex ");
  if (end == std::string::npos || at == std::string::npos ||
      std::sscanf(data.c_str() + at, "element vertex %llu", &count) != 1) {
    error = "not a PLY file of the expected layout";
    return false;
  }
  // x, y, z as the first three floats of a 29-byte vertex.
  return AddFloats(data, end + 11, count, 6 * 4 + 5, bounds, error);
}

bool ObjBounds(const std::string& data, MeshBounds& bounds, std::string& error) {
  std::istringstream lines(data);
  std::string line;
  while (std::getline(lines, line)) {
    // rfind at position 0 is a prefix test, so only lines starting "v " count; vn, vt and face
    // lines are passed over.
    if (line.rfind("v ", 0) != 0) continue;
    double p[3];
    // A "v " line without three numbers ends the whole read with that line in error, rather than
    // being skipped.
    if (std::sscanf(line.c_str(), "v %lf %lf %lf", &p[0], &p[1], &p[2]) != 3) {
      error = "a bad vertex line: " + line;
      return false;
    }
    Add(bounds, p);
  }
  return true;
}

bool StlBounds(const std::string& data, MeshBounds& bounds, std::string& error) {
  uint32_t count = 0;
  // 84 bytes are the 80-byte header plus the 32-bit triangle count at offset 80.
  if (data.size() < 84) {
    error = "shorter than an STL header";
    return false;
  }
  std::memcpy(&count, data.data() + 80, 4);
  // Each triangle is 50 bytes (twelve floats and a 2-byte field), so the size must match exactly;
  // for example, 2 triangles need 84 + 100 = 184 bytes. The loop below skips each 12-byte normal
  // and reads three corners 12 bytes apart.
  if (data.size() != 84 + 50 * size_t(count)) {
    error = "an STL file whose size does not match its triangle count";
    return false;
  }
  // Per triangle: the normal, then three corners.
  for (size_t t = 0; t < count; ++t)
    if (!AddFloats(data, 84 + 50 * t + 12, 3, 12, bounds, error)) return false;
  return true;
}

// The glTF text and binary buffer of a .glb, or of a .gltf and the .bin beside it.
bool GltfParts(const std::string& path, std::string& json, std::string& bin, std::string& error) {
  std::string data;
  if (!Slurp(path, data, error)) return false;
  // A .gltf takes its buffer from the .bin of the same base name, whatever the JSON says; any
  // other extension is parsed as a .glb.
  if (path.size() > 5 && path.compare(path.size() - 5, 5, ".gltf") == 0) {
    json = data;
    return Slurp(path.substr(0, path.size() - 5) + ".bin", bin, error);
  }
  uint32_t jsonLength = 0, binLength = 0;
  // Needs the 12-byte file header and the 8-byte JSON chunk header before any length is read.
  if (data.size() < 20 || data.compare(0, 4, "glTF") != 0) {
    error = "not a glb file";
    return false;
  }
  // The JSON chunk's length sits at offset 12, and its text starts at 20, after that chunk's own
  // header.
  std::memcpy(&jsonLength, data.data() + 12, 4);
  // Requires the JSON chunk plus the next chunk's 8-byte header, so the BIN length read next is in
  // bounds; for example, jsonLength 100 needs at least 128 bytes.
  if (data.size() < 20 + size_t(jsonLength) + 8) {
    error = "a glb file shorter than its chunks";
    return false;
  }
  json = data.substr(20, jsonLength);
  std::memcpy(&binLength, data.data() + 20 + jsonLength, 4);
  // substr clamps the length to the end of data; a buffer shorter than its positions is caught
  // later by AddFloats.
  bin = data.substr(20 + jsonLength + 8, binLength);
  return true;
}

// The text after `key` in the first accessor.
const char* AccessorField(const std::string& json, const char* key) {
  // Only the first accessor is searched: the key must fall before the first closing brace after
  // the array opens. Keys match only in the compact spelling, with no space after the colon.
  const size_t accessors = json.find("\"accessors\":[");
  if (accessors == std::string::npos) return nullptr;
  const size_t at = json.find(key, accessors);
  const size_t next = json.find('}', accessors);
  // The returned pointer points into json's buffer, just past the key, and is used only while json
  // is alive and unchanged.
  return at == std::string::npos || at > next ? nullptr : json.c_str() + at + std::strlen(key);
}

}  // namespace

bool ReadGltfDeclaredBounds(const std::string& path, MeshBounds& bounds, std::string& error) {
  bounds = MeshBounds{};
  std::string json, bin;
  if (!GltfParts(path, json, bin, error)) return false;
  const char* min = AccessorField(json, "\"min\":[");
  const char* max = AccessorField(json, "\"max\":[");
  const char* count = AccessorField(json, "\"count\":");
  // min and max must each give three comma-separated numbers; count is not checked here, and
  // strtoull yields 0 if its text does not start with digits.
  if (!min || !max || !count ||
      std::sscanf(min, "%lf,%lf,%lf", &bounds.lo[0], &bounds.lo[1], &bounds.lo[2]) != 3 ||
      std::sscanf(max, "%lf,%lf,%lf", &bounds.hi[0], &bounds.hi[1], &bounds.hi[2]) != 3) {
    error = "no min and max in the first accessor of '" + path + "'";
    return false;
  }
  bounds.positions = std::strtoull(count, nullptr, 10);
  return true;
}

bool ReadMeshFileBounds(const std::string& path, MeshBounds& bounds, std::string& error) {
  bounds = MeshBounds{};
  // The extension is the text after the last dot, compared case-sensitively, so "m.PLY" finds no
  // reader; a path with no dot has an empty extension and reaches the error.
  const size_t dot = path.find_last_of('.');
  const std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
  if (extension == "glb" || extension == "gltf") {
    // POSITION is the first buffer view, at the start of the buffer.
    std::string json, bin;
    MeshBounds declared;
    // The declared accessor count sets how many 12-byte positions are folded from the start of the
    // buffer; the declared box itself is not used here.
    if (!GltfParts(path, json, bin, error) || !ReadGltfDeclaredBounds(path, declared, error))
      return false;
    return AddFloats(bin, 0, declared.positions, 12, bounds, error);
  }
  std::string data;
  if (!Slurp(path, data, error)) return false;
  if (extension == "ply") return PlyBounds(data, bounds, error);
  if (extension == "obj") return ObjBounds(data, bounds, error);
  if (extension == "stl") return StlBounds(data, bounds, error);
  error = "no reader for '" + path + "'";
  return false;
}
