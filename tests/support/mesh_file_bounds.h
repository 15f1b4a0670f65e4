#pragma once
// The bounding box of the positions a mesh file holds, read back from the file itself (binary PLY,
// OBJ, binary STL, glTF .glb or .gltf with its buffer), and for glTF the box its POSITION accessor
// declares. For tests of what exporters wrote.
#include <string>

struct MeshBounds {
  double lo[3] = {0, 0, 0};
  double hi[3] = {0, 0, 0};
  size_t positions = 0;  // positions seen
};

// By the path's extension. False with the reason in `error` for a file it cannot make out.
bool ReadMeshFileBounds(const std::string& path, MeshBounds& bounds, std::string& error);

// The POSITION accessor's min and max of a .glb or .gltf (the first accessor, as written here).
bool ReadGltfDeclaredBounds(const std::string& path, MeshBounds& bounds, std::string& error);
