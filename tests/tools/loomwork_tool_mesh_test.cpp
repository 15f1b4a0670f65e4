// loomwork-tool's surfaces: mesh as the in-process extraction, export in each format, and the
// statistics line.
#include "tests/tools/loomwork_tool_fixture.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sculpt/sculpture_file.h"
#include "sculpt/test_scenes.h"

namespace {

using namespace tooltest;

// Accepts exactly one flat JSON object whose values are numbers; fills `values`.
bool ParseFlatJsonNumbers(const std::string& text, std::map<std::string, double>& values) {
  // i is the one cursor shared by every lambda; each helper advances it past what it accepts.
  size_t i = 0;
  auto skipSpace = [&] {
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
      ++i;
  };
  auto expect = [&](char c) {
    skipSpace();
    // c is consumed only on a match, so a failed expect leaves i just past the whitespace.
    if (i < text.size() && text[i] == c) return ++i, true;
    return false;
  };
  auto number = [&](double& value) {
    skipSpace();
    const size_t start = i;
    if (i < text.size() && text[i] == '-') ++i;
    // Follows the JSON number grammar: an optional minus, then a lone 0 or digits with no leading
    // zero, an optional fraction that needs a digit, and an optional exponent. Thus "+1", ".5" and
    // "1." are refused. "012" reads 0 and stops at '1', so the following ',' or '}' check fails.
    if (i >= text.size() || !std::isdigit(uint8_t(text[i]))) return false;
    if (text[i] == '0')
      ++i;
    else
      while (i < text.size() && std::isdigit(uint8_t(text[i]))) ++i;
    if (i < text.size() && text[i] == '.') {
      ++i;
      if (i >= text.size() || !std::isdigit(uint8_t(text[i]))) return false;
      while (i < text.size() && std::isdigit(uint8_t(text[i]))) ++i;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
      ++i;
      if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
      if (i >= text.size() || !std::isdigit(uint8_t(text[i]))) return false;
      while (i < text.size() && std::isdigit(uint8_t(text[i]))) ++i;
    }
    // strtod sees only the span the grammar accepted, so it cannot take forms such as hex or inf
    // that the grammar refused.
    value = std::strtod(text.substr(start, i - start).c_str(), nullptr);
    return true;
  };
  if (!expect('{')) return false;
  do {
    if (!expect('"')) return false;
    // A key runs to the next quote, with no escape handling.
    const size_t end = text.find('"', i);
    if (end == std::string::npos) return false;
    const std::string key = text.substr(i, end - i);
    i = end + 1;
    double value;
    // A repeated key fails the parse instead of overwriting the first value.
    if (!expect(':') || !number(value) || values.count(key)) return false;
    values[key] = value;
  } while (expect(','));
  if (!expect('}')) return false;
  skipSpace();
  // Only whitespace may follow the object, so the tool's trailing newline passes while trailing
  // text or a second object fails.
  return i == text.size();
}

// export: the welded surface in each format, its figures with --stats, and its argument errors.
TEST_F(LoomworkToolTest, ExportWritesEachFormatAndRefusesBadArguments) {
  const std::string input = MakeScene("default");
  for (const char* output : {"s.glb", "s.gltf", "s.obj", "s.stl", "s.ply"}) {
    SCOPED_TRACE(output);
    // --stats makes the tool print its figures on stdout, which must parse as the flat object.
    const ToolResult result = Run({"export", input, "-o", output, "--stats"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::map<std::string, double> stats;
    ASSERT_TRUE(ParseFlatJsonNumbers(result.out, stats)) << result.out;
    EXPECT_GT(stats["triangles"], 1000);
    // Welding must bring the vertex count under a fifth of the raw count.
    EXPECT_LT(stats["vertices"] * 5, stats["raw_vertices"]);
    EXPECT_FALSE(dir_.ReadFile(output).empty());
  }
  const ToolResult simplified = Run({"export", input, "-o", "half.obj", "--simplify", "0.5"});
  EXPECT_EQ(simplified.exitCode, 0) << simplified.err;
  // Compared with the unsimplified s.obj written by the loop above, so the loop must run first.
  EXPECT_LT(dir_.ReadFile("half.obj").size(), dir_.ReadFile("s.obj").size());

  // Seeded so the refused export into keep.glb can be shown to leave it untouched (checked after
  // the loop).
  dir_.WriteFile("keep.glb", "previous");
  const std::vector<uint8_t> empty = SerializeSculpture({});
  dir_.WriteFile("empty.sculpt", std::string(empty.begin(), empty.end()));
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"export", input, "-o", "s.fbx"}, 2, "no known extension"},
      {{"export", input, "-o", "s.obj", "--simplify", "0"}, 2, "--simplify takes a ratio"},
      {{"export", input, "-o", "s.obj", "--simplify", "1.5"}, 2, "--simplify takes a ratio"},
      {{"export", input, "-o", "s.stl", "--units", "inch"}, 2, "--units takes mm or m"},
      {{"export", input, "-o", "s.glb", "--units", "mm"}, 2, "glTF is always in metres"},
      {{"mesh", input, "-o", "s.ply", "--units", "m"}, 2, "accepted by export only"},
      {{"export", "empty.sculpt", "-o", "keep.glb"}, 1, "has no surface to write"},
  };
  for (const auto& c : cases) {
    // args[3] is the output name in every case, used as the trace label.
    SCOPED_TRACE(c.args[3]);
    const ToolResult result = Run(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  EXPECT_EQ(dir_.ReadFile("keep.glb"), "previous");
  // A write that fails part-way (a full disk, here a file-size limit) leaves the old file whole.
  for (const char* output : {"keep.glb", "keep.stl"}) {
    dir_.WriteFile(output, "previous");
    // 4096 is the limit under which a full export of this scene stops part-way; the old file's
    // bytes must survive it.
    const ToolResult full = Run({"export", input, "-o", output}, 4096);
    EXPECT_EQ(full.exitCode, 1) << full.err;
    EXPECT_EQ(dir_.ReadFile(output), "previous");
  }
}

// A sculpture with no surface has nothing to write: mesh and export say so in the same words, fail
// alike, and leave an existing output as it was.
TEST_F(LoomworkToolTest, NoSurfaceIsRefusedAlikeByMeshAndExport) {
  const std::vector<uint8_t> empty = SerializeSculpture({});
  // Appending a clear of every channel to a real scene gives records whose end state has no
  // surface, unlike the file with no records at all.
  std::vector<SculptOp> records = TestSceneRecords("default");
  SculptOp clear;
  clear.type = kOpClear;
  clear.channelMask = kAllChannels;
  records.push_back(clear);
  const std::vector<uint8_t> cleared = SerializeSculpture(records);
  dir_.WriteFile("empty.sculpt", std::string(empty.begin(), empty.end()));
  dir_.WriteFile("cleared.sculpt", std::string(cleared.begin(), cleared.end()));
  for (const char* input : {"empty.sculpt", "cleared.sculpt"}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"mesh", input, "-o", "out.ply", "--stats"},
          {"export", input, "-o", "out.ply", "--stats"},
          {"export", input, "-o", "out.gltf"}}) {
      SCOPED_TRACE(args[0] + " " + input + " -o " + args[3]);
      // Seeding the output shows that the failure neither truncates nor replaces it.
      dir_.WriteFile(args[3], "previous");
      // Comparing listings shows that no new file, temporary or otherwise, is left behind.
      const std::set<std::string> before = Listing();
      const ToolResult result = Run(args);
      EXPECT_EQ(result.exitCode, 1);
      // The exact text is required, so mesh and export must share one message.
      EXPECT_EQ(result.err,
                "loomwork-tool: error: '" + std::string(input) + "' has no surface to write\n");
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(dir_.ReadFile(args[3]), "previous");
      EXPECT_EQ(Listing(), before);
    }
  }
}

struct PlyFile {
  size_t vertexCount = 0, faceCount = 0;
  // Starts at the first vertex byte.
  std::string body;  // everything after end_header
};

// Checks the header line by line against the layout the tool promises.
bool ParsePly(const std::string& data, PlyFile& ply) {
  const size_t end = data.find("end_header\n");
  if (end == std::string::npos) return false;
  // The header keeps its "end_header\n" so it can be compared whole with the expected text.
  const std::string header = data.substr(0, end + 11);
  ply.body = data.substr(end + 11);
  // 1024 bytes hold the fixed text plus two counts of up to 20 digits each.
  char expected[1024];
  unsigned long long v = 0, f = 0;
  const size_t vertexAt = header.find("element vertex ");
  const size_t faceAt = header.find("element face ");
  if (vertexAt == std::string::npos || faceAt == std::string::npos ||
      std::sscanf(header.c_str() + vertexAt, "element vertex %llu", &v) != 1 ||
      std::sscanf(header.c_str() + faceAt, "element face %llu", &f) != 1)
    return false;
  // Rebuilds the promised header from the counts read out of it, then compares byte for byte, so
  // any missing, extra or reordered line fails. A vertex is six floats and five bytes, 29 bytes in
  // all.
  std::snprintf(expected, sizeof(expected),
                "ply\nformat binary_little_endian 1.0\nelement vertex %llu\n"
                "property float x\nproperty float y\nproperty float z\n"
                "property float nx\nproperty float ny\nproperty float nz\n"
                "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                "property uchar metalness\nproperty uchar roughness\n"
                "element face %llu\nproperty list uchar int vertex_indices\nend_header\n",
                v, f);
  ply.vertexCount = v;
  ply.faceCount = f;
  return header == expected;
}

TEST_F(LoomworkToolTest, MeshIsTheInProcessExtraction) {
  const std::string path = MakeScene("materials");
  const ToolResult result = Run({"mesh", path, "-o", "materials.ply"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "") << "stats only when asked";
  PlyFile ply;
  ASSERT_TRUE(ParsePly(Slurp(dir_.File("materials.ply")), ply));

  auto loaded = std::make_unique<InProcessSculpture>();
  ASSERT_TRUE(loaded->document.LoadSculpture(path, 0));
  loaded->blocks.ExtractDirtyBlocks(INFINITY);
  std::vector<const SculptVertex*> vertices;  // in the order the tool must write them
  // Vertices are written per corner, not shared: one per index, block by block, so triangle f uses
  // corners 3f to 3f + 2.
  for (int b = 0; b < loaded->blocks.blockCount; ++b) {
    const TessBlock& block = loaded->blocks.Block(b);
    for (size_t k = 0; k < block.indices.size(); ++k) vertices.push_back(&block.Corner(k));
  }

  ASSERT_GT(vertices.size(), 0u);
  ASSERT_EQ(ply.vertexCount, vertices.size());
  ASSERT_EQ(ply.faceCount, vertices.size() / 3);
  // The body must hold exactly the vertex and face records, with nothing after them.
  ASSERT_EQ(ply.body.size(), ply.vertexCount * kPlyVertexBytes + ply.faceCount * kPlyFaceBytes);

  for (size_t i = 0; i < ply.vertexCount; ++i) {
    const char* record = ply.body.data() + i * kPlyVertexBytes;
    float values[6];
    std::memcpy(values, record, sizeof(values));
    const double length = std::sqrt(double(values[3]) * values[3] + double(values[4]) * values[4] +
                                    double(values[5]) * values[5]);
    // A zero normal is let through; any other normal must be unit length within 1e-5.
    if (length != 0.0) {
      ASSERT_NEAR(length, 1.0, 1e-5) << "vertex " << i;
    }
    // Inside the grid's world box: x and z in -1..1 m, y in 0..2 m.
    ASSERT_TRUE(values[0] >= -1 && values[0] <= 1 && values[1] >= 0 && values[1] <= 2 &&
                values[2] >= -1 && values[2] <= 1)
        << "vertex " << i;
  }
  // Spot-checks the first, middle and last corners against the in-process vertices.
  for (size_t i : {size_t(0), vertices.size() / 2, vertices.size() - 1}) {
    SCOPED_TRACE(i);
    const SculptVertex& v = *vertices[i];
    const char* record = ply.body.data() + i * kPlyVertexBytes;
    float values[6];
    std::memcpy(values, record, sizeof(values));
    // Grid units are divided by 96, with x and z shifted by -1, so 0 to 192 maps to -1 to 1 m and
    // y maps to 0 to 2 m. Exact equality holds because the expected value uses the same float
    // arithmetic.
    EXPECT_EQ(values[0], v.position[0] / 96.0f - 1.0f);
    EXPECT_EQ(values[1], v.position[1] / 96.0f);
    EXPECT_EQ(values[2], v.position[2] / 96.0f - 1.0f);
    const float gradient = std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] +
                                     v.normal[2] * v.normal[2]);
    // The stored normal is the in-process normal divided by its own length.
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(values[3 + a], v.normal[a] / gradient, 1e-5);
    const uint8_t expectedBytes[5] = {v.colour[0], v.colour[1], v.colour[2], v.material[0],
                                      v.material[1]};
    // Byte 24 follows the six floats: red, green, blue, then the two material bytes as metalness
    // and roughness.
    EXPECT_EQ(std::memcmp(record + 24, expectedBytes, 5), 0);
  }
  const char* faces = ply.body.data() + ply.vertexCount * kPlyVertexBytes;
  for (size_t f = 0; f < ply.faceCount; ++f) {
    const char* face = faces + f * kPlyFaceBytes;
    int32_t indices[3];
    // A face record is a count byte followed by three int32 indices starting one byte in, which is
    // why memcpy is used.
    std::memcpy(indices, face + 1, sizeof(indices));
    // With no shared vertices, face f must be 3 followed by 3f, 3f + 1 and 3f + 2.
    ASSERT_TRUE(face[0] == 3 && indices[0] == int32_t(3 * f) && indices[1] == int32_t(3 * f + 1) &&
                indices[2] == int32_t(3 * f + 2))
        << "face " << f;
  }
}

TEST_F(LoomworkToolTest, MeshStatsIsOneJsonLine) {
  const std::string path = MakeScene("materials");
  const ToolResult result = Run({"mesh", path, "-o", "materials.ply", "--stats"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  ASSERT_FALSE(result.out.empty());
  // A newline first found at the last index means exactly one line, ended by a newline.
  EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << result.out;
  std::map<std::string, double> stats;
  ASSERT_TRUE(ParseFlatJsonNumbers(result.out, stats)) << result.out;
  ASSERT_EQ(stats.size(), 5u) << result.out;
  // 513 is the materials scene's record count: one clear and 512 spheres.
  EXPECT_EQ(stats["records"], 513);
  PlyFile ply;
  ASSERT_TRUE(ParsePly(Slurp(dir_.File("materials.ply")), ply));
  EXPECT_EQ(stats["triangles"], double(ply.faceCount));
  // Timings vary from run to run, so only their presence and sign are checked.
  EXPECT_GE(stats["apply_ms"], 0);
  EXPECT_GE(stats["extract_ms"], 0);
  EXPECT_GE(stats["warm_extract_ms"], 0);
}

}  // namespace
