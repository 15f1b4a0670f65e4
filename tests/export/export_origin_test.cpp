// Where the exported model sits: one translation of the whole room-coordinate mesh, chosen from its
// bounding box, and the panel's export standing the model on the origin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "export/export_document.h"
#include "export/export_mesh.h"
#include "sculpt/block_tessellator.h"
#include "sculpt/sculpt_document.h"
#include "sculpt/test_scenes.h"
#include "sculpt/voxel_grid.h"
#include "tests/support/mesh_file_bounds.h"
#include "tests/support/temp_directory.h"

namespace {

struct Scene {
  VoxelGrid grid{kGridSize, kGridChannels};
  BlockTessellator blocks{&grid, kBlockSize};
  SculptDocument document{&grid, nullptr};
  explicit Scene(const char* name) {
    grid.listener = &blocks;
    BuildTestScene(document, name);
    blocks.ExtractDirtyBlocks(1e9f);
  }
};

ExportMesh Build(const Scene& scene, ExportOrigin origin, float ratio = 1.0f) {
  ExportOptions options;
  options.origin = origin;
  options.simplifyRatio = ratio;
  ExportMesh mesh;
  std::string error;
  EXPECT_TRUE(BuildExportMesh(scene.blocks, options, mesh, error)) << error;
  return mesh;
}

MeshBounds BoundsOf(const ExportMesh& mesh) {
  MeshBounds box;
  for (size_t v = 0; v < mesh.VertexCount(); ++v)
    for (int a = 0; a < 3; ++a) {
      const double p = mesh.positions[3 * v + size_t(a)];
      box.lo[a] = v == 0 ? p : std::min(box.lo[a], p);
      box.hi[a] = v == 0 ? p : std::max(box.hi[a], p);
    }
  box.positions = mesh.VertexCount();
  return box;
}

// Every vertex moves by the same vector, so the shape, the triangles and the attributes are the
// room mesh's; the box lands where the origin says. A simplified mesh is placed by the box of what
// is left of it.
TEST(ExportOrigin, EveryOriginMovesTheWholeMeshByOneTranslation) {
  const Scene scene("materials");
  for (float ratio : {1.0f, 0.2f}) {
    const ExportMesh room = Build(scene, ExportOrigin::Room, ratio);
    const MeshBounds roomBox = BoundsOf(room);
    ASSERT_GT(room.VertexCount(), 1000u);
    ASSERT_GT(roomBox.lo[1], 0.1) << "the scene is expected to stand above the room's floor";
    for (ExportOrigin origin : {ExportOrigin::Base, ExportOrigin::Center}) {
      SCOPED_TRACE(testing::Message() << "ratio " << ratio << ", origin " << int(origin));
      const ExportMesh placed = Build(scene, origin, ratio);
      ASSERT_EQ(placed.VertexCount(), room.VertexCount());
      EXPECT_EQ(placed.indices, room.indices);
      EXPECT_EQ(placed.normals, room.normals);
      EXPECT_EQ(placed.colours, room.colours);
      double shift[3];
      for (int a = 0; a < 3; ++a) shift[a] = double(placed.positions[a]) - room.positions[a];
      for (size_t i = 0; i < placed.positions.size(); ++i)
        ASSERT_NEAR(double(placed.positions[i]) - room.positions[i], shift[i % 3], 1e-6)
            << "vertex " << i / 3 << " axis " << i % 3;
      const MeshBounds box = BoundsOf(placed);
      for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(box.hi[a] - box.lo[a], roomBox.hi[a] - roomBox.lo[a], 1e-6) << a;
        if (origin == ExportOrigin::Base && a == 1) {
          EXPECT_EQ(box.lo[a], 0.0);
        } else {
          EXPECT_EQ(box.lo[a], -box.hi[a]) << a;
        }
      }
    }
  }
  const struct {
    const char* name;
    ExportOrigin origin;
  } names[] = {{"base", ExportOrigin::Base}, {"center", ExportOrigin::Center},
               {"room", ExportOrigin::Room}};
  for (const auto& n : names) {
    ExportOrigin parsed = ExportOrigin::Room;
    EXPECT_TRUE(ExportOriginOf(n.name, parsed) && parsed == n.origin) << n.name;
  }
  ExportOrigin unchanged = ExportOrigin::Center;
  for (const char* bad : {"", "Base", "centre", "room "})
    EXPECT_FALSE(ExportOriginOf(bad, unchanged)) << bad;
  EXPECT_EQ(unchanged, ExportOrigin::Center);
}

// The panel's Export .glb stands the model on the origin (base), as the tool does by default:
// the file's positions and its accessor's min and max both say so.
TEST(ExportOrigin, ThePanelsExportStandsTheModelOnTheOrigin) {
  Scene scene("marble");
  const MeshBounds roomBox = BoundsOf(Build(scene, ExportOrigin::Room));
  TempDirectory dir;
  dir.MakeDirectory("sculptures");
  const DataRoots roots = {dir.Path() + "/"};
  ASSERT_TRUE(ExportDocumentAsGlb(scene.document, &roots, "sculptures/slot1.glb"));
  const std::string path = dir.File("sculptures/slot1.glb");
  MeshBounds written, declared;
  std::string error;
  ASSERT_TRUE(ReadMeshFileBounds(path, written, error)) << error;
  ASSERT_TRUE(ReadGltfDeclaredBounds(path, declared, error)) << error;
  EXPECT_EQ(written.positions, declared.positions);
  for (int a = 0; a < 3; ++a) {
    SCOPED_TRACE(a);
    EXPECT_EQ(float(declared.lo[a]), float(written.lo[a]));
    EXPECT_EQ(float(declared.hi[a]), float(written.hi[a]));
    EXPECT_NEAR(written.hi[a] - written.lo[a], roomBox.hi[a] - roomBox.lo[a], 1e-6);
    if (a == 1) {
      EXPECT_EQ(written.lo[a], 0.0);
    } else {
      EXPECT_EQ(written.lo[a], -written.hi[a]);
    }
  }
}

}  // namespace
