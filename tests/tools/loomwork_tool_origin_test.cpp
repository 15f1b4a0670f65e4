// loomwork-tool export --origin: where the written model sits, read back from each format's file
// and compared with the room-coordinate box of the mesh command's independent PLY.
#include "tests/tools/loomwork_tool_fixture.h"

#include <string>
#include <vector>

#include "tests/support/mesh_file_bounds.h"

namespace {

using namespace tooltest;

TEST_F(LoomworkToolTest, ExportOriginPlacesTheModelInEveryFormat) {
  const std::string input = MakeScene("default");
  ASSERT_EQ(Run({"mesh", input, "-o", "room.ply"}).exitCode, 0);
  MeshBounds room;
  std::string error;
  ASSERT_TRUE(ReadMeshFileBounds(dir_.File("room.ply"), room, error)) << error;
  ASSERT_GT(room.positions, 1000u);
  ASSERT_GT(room.lo[1], 0.1) << "the scene is expected to float above the room's floor";

  enum class Placed { Base, Center, Room };
  const struct {
    const char* option;  // nullptr: the default
    Placed placed;
  } origins[] = {{nullptr, Placed::Base},
                 {"base", Placed::Base},
                 {"center", Placed::Center},
                 {"room", Placed::Room}};
  const struct {
    const char* extension;
    double unitsPerMetre;  // each format's default units
  } formats[] = {{"glb", 1}, {"gltf", 1}, {"obj", 1}, {"stl", 1000}, {"ply", 1}};
  for (const auto& origin : origins) {
    for (const auto& format : formats) {
      const std::string output =
          std::string(origin.option ? origin.option : "default") + "." + format.extension;
      SCOPED_TRACE(output);
      std::vector<std::string> args = {"export", input, "-o", output};
      if (origin.option) args.insert(args.end(), {"--origin", origin.option});
      const ToolResult result = Run(args);
      ASSERT_EQ(result.exitCode, 0) << result.err;
      MeshBounds box;
      ASSERT_TRUE(ReadMeshFileBounds(dir_.File(output), box, error)) << error;
      ASSERT_GT(box.positions, 0u);
      for (double& v : box.lo) v /= format.unitsPerMetre;
      for (double& v : box.hi) v /= format.unitsPerMetre;
      // Text at 7 digits and millimetres in float round a little; the placement itself is exact.
      const double tolerance = 2e-6;
      for (int a = 0; a < 3; ++a) {
        SCOPED_TRACE(a);
        EXPECT_NEAR(box.hi[a] - box.lo[a], room.hi[a] - room.lo[a], tolerance);
        const bool centred = origin.placed == Placed::Center ||
                             (origin.placed == Placed::Base && a != 1);
        if (centred) {
          EXPECT_EQ(box.lo[a], -box.hi[a]);
        }
        if (origin.placed == Placed::Base && a == 1) {
          EXPECT_EQ(box.lo[a], 0.0);
        }
        if (origin.placed == Placed::Room) {
          EXPECT_NEAR(box.lo[a], room.lo[a], tolerance);
          EXPECT_NEAR(box.hi[a], room.hi[a], tolerance);
        }
      }
      // glTF readers trust the accessor's min and max: they are the box of what was written.
      if (std::string(format.extension).starts_with("gl")) {
        MeshBounds declared;
        ASSERT_TRUE(ReadGltfDeclaredBounds(dir_.File(output), declared, error)) << error;
        for (int a = 0; a < 3; ++a) {
          EXPECT_EQ(float(declared.lo[a]), float(box.lo[a]));
          EXPECT_EQ(float(declared.hi[a]), float(box.hi[a]));
        }
      }
    }
  }
  // The default is base, to the byte.
  EXPECT_EQ(dir_.ReadFile("default.glb"), dir_.ReadFile("base.glb"));
}

}  // namespace
