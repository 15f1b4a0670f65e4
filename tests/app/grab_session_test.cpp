// Holding the sculpture in VR: the real program on the simulated headset, driven by a timeline.
// The right grip moves and turns the sculpture, both grips scale it, the panel's Reset view puts
// it back; strokes made on the sculpture wherever it stands are checked in the saved file, and
// the eye images show it moved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/math_types.h"
#include "tests/support/png_image.h"
#include "tests/support/run_process.h"
#include "tests/support/saved_sculpture.h"
#include "tests/support/temp_directory.h"

namespace {

// The left hand holds the panel pitched up 90 degrees: panel point (u, v) (centimetres, v
// downwards, centred on the hand) lies at the hand + (u, -v, 5) cm, facing the user at +z.
constexpr Vec3 kPanelHand = {-0.55f, 1.35f, 1.5f};
constexpr float kDrawSize = 0.04f;  // the brush size the panel script starts with

// Where the right hand strokes before the sculpture is moved (facing -z; in front of the scene,
// where subtracting changes nothing, so pictures differ only by the sculpture's place), where it
// takes hold,
// and where it lets go after turning a quarter about y: a point held on the sculpture moves
// from p to (p - grab) turned + release, that is (x, y, z) - grab -> (z, y, -x) + release.
constexpr Vec3 kStroke = {0.1f, 1.0f, 0.5f};
constexpr Vec3 kGrab = {0.3f, 1.1f, 0.5f};
constexpr Vec3 kRelease = {0.0f, 1.2f, 0.2f};
Vec3 HeldPoint(Vec3 p) {
  const Vec3 d = p - kGrab;
  return Vec3{d.z, d.y, -d.x} + kRelease;
}
// The two hands pulled apart from 40 to 80 cm about this midpoint: twice the size.
constexpr Vec3 kMidpoint = {0.0f, 1.0f, 0.6f};

std::string Xyz(Vec3 v) {
  return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
}

class TimelineWriter {
 public:
  void At(const std::string& commands) { text_ += "at " + std::to_string(frame_) + "\n" + commands; }
  void Next(int frames = 1) { frame_ += frames; }
  // Points the right hand at panel point (u, v) and pulls the trigger for one frame.
  void Click(float u, float v) {
    const Vec3 p = {kPanelHand.x + 0.01f * u, kPanelHand.y - 0.01f * v, kPanelHand.z + 0.05f};
    At("aim right " + Xyz(p + Vec3{0.0f, 0.0f, 0.25f}) + " " + Xyz(p) + "\ntrigger right 0\n");
    Next();
    At("trigger right 1\n");
    Next();
    At("trigger right 0\n");
    Next();
  }
  // One record: the right hand there, the trigger held for one frame.
  void Stroke(Vec3 at, float yaw) {
    At("pose right " + Xyz(at) + " " + std::to_string(yaw) + " 0 0\ntrigger right 0\n");
    Next();
    At("trigger right 1\n");
    Next();
    At("trigger right 0\n");
    Next();
  }
  void Pose(const std::string& device, Vec3 at, float yaw, float pitch = 0.0f) {
    At("pose " + device + " " + Xyz(at) + " " + std::to_string(yaw) + " " +
       std::to_string(pitch) + " 0\n");
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  int frame_ = 0;
};

// The panel's buttons (panel centimetres).
void ClickBox(TimelineWriter& t) { t.Click(-9.0f, -13.5f); }
void ClickDefaultScene(TimelineWriter& t) { t.Click(7.25f, 27.0f); }
void ClickResetView(TimelineWriter& t) { t.Click(-11.5f, 45.0f); }
void ClickSave(TimelineWriter& t) { t.Click(13.5f, 17.0f); }

// Captures (both eyes' left image) go to dir: start, turned, scaled and reset.
std::string GrabTimeline(const std::string& dir) {
  TimelineWriter t;
  t.Pose("left", kPanelHand, 0.0f, 90.0f);
  t.Next();
  ClickDefaultScene(t);
  ClickBox(t);
  t.At("press right dpad_right\n");  // Subtract
  t.Next(2);
  t.At("release right dpad_right\n");
  t.Next();
  t.Next(40);  // the scene meshed
  const auto capture = [&](const std::string& name) {
    // The hands where they were at the start, so the pictures differ only by the sculpture.
    t.Pose("left", kPanelHand, 0.0f, 90.0f);
    t.Pose("right", {0.6f, 1.3f, 1.6f}, 0.0f);
    t.Next(3);
    t.At("capture left " + dir + "/" + name + ".png\n");
    t.Next();
  };
  capture("start");
  t.Stroke(kStroke, 0.0f);  // the stroke on the unmoved sculpture

  // The right grip takes hold, the hand turns a quarter about y and moves, and lets go.
  t.Pose("right", kGrab, 0.0f);
  t.Next();
  t.At("press right grip\n");
  t.Next();
  for (int step = 1; step <= 3; ++step) {
    const float f = float(step) / 3.0f;
    t.Pose("right", kGrab + (kRelease - kGrab) * f, 90.0f * f);
    t.Next();
  }
  t.At("release right grip\n");
  t.Next();
  capture("turned");
  // The same stroke where that place of the sculpture is now, the brush turned with it.
  t.Stroke(HeldPoint(kStroke), 90.0f);

  ClickResetView(t);
  t.Stroke(kStroke, 0.0f);  // where it started again

  // Both grips pull the hands from 40 to 80 cm apart.
  t.Pose("left", kMidpoint + Vec3{-0.2f, 0.0f, 0.0f}, 0.0f);
  t.Pose("right", kMidpoint + Vec3{0.2f, 0.0f, 0.0f}, 0.0f);
  t.Next();
  t.At("press left grip\npress right grip\n");
  t.Next();
  for (int step = 1; step <= 4; ++step) {
    const float half = 0.2f + 0.05f * float(step);
    t.Pose("left", kMidpoint + Vec3{-half, 0.0f, 0.0f}, 0.0f);
    t.Pose("right", kMidpoint + Vec3{half, 0.0f, 0.0f}, 0.0f);
    t.Next();
  }
  t.At("release left grip\nrelease right grip\n");
  t.Next();
  capture("scaled");
  t.Stroke(kStroke, 0.0f);  // the same brush on the sculpture held twice as large

  ClickResetView(t);
  capture("reset");
  t.Stroke(kStroke, 0.0f);
  ClickSave(t);
  t.Next(4);
  t.At("quit\n");
  return t.Text();
}

struct GrabRun {
  ProcessResult process;
  std::string log;
  std::string dir;
};

GrabRun RunGrab(const TempDirectory& temp, const std::string& name,
                std::vector<std::string> environment) {
  GrabRun run;
  run.dir = temp.Path() + "/" + name;
  temp.MakeDirectory(name);
  temp.WriteFile(name + "/grab.timeline", GrabTimeline(run.dir));
  ProcessOptions options;
  options.workingDirectory = LOOMWORK_DATA_DIR;
  environment.insert(environment.end(), {"XDG_DATA_HOME=" + run.dir,
                                         "LOOMWORK_VR_TIMELINE=" + run.dir + "/grab.timeline",
                                         "LOOMWORK_VR_UNPACED=1", "LOOMWORK_VR_EYE_SIZE=432x480"});
  options.extraEnvironment = environment;
  run.process = RunProcess(LOOMWORK_PATH, {"--verbose", "--dataroot=" + run.dir}, options);
  run.log = run.process.err + run.process.out;
  return run;
}

// Pixels of the right half of two pictures (away from the panel, whose frame counter changes)
// that differ clearly.
int DifferentPixels(const Image& a, const Image& b) {
  int count = 0;
  for (int y = 0; y < a.height && y < b.height; ++y) {
    for (int x = a.width / 2; x < a.width && x < b.width; ++x) {
      int difference = 0;
      for (int c = 0; c < 3; ++c) difference += std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c]));
      if (difference > 30) ++count;
    }
  }
  return count;
}

void ExpectMatrixNear(const Matrix4x4& got, const Matrix4x4& want, float tolerance,
                      const char* what) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], want.m[i], tolerance) << what << " m[" << i << "]";
}

TEST(GrabSessionTest, StrokesLandOnTheSculptureWhereverTheHandsHoldIt) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no X display";
  TempDirectory temp;
  const GrabRun run = RunGrab(temp, "simulated", {"LOOMWORK_VR_RUNTIME=simulated"});
  const std::string& log = run.log;
  ASSERT_EQ(run.process.exitCode, 0) << run.process.Describe();
  std::vector<SculptOp> records;
  std::string error;
  ASSERT_TRUE(ReadSculptureRecords(run.dir + "/loomwork/sculptures/slot1.sculpt", &records, &error))
      << error << "\n" << log;
  // The scene's records, then the five strokes.
  ASSERT_GE(records.size(), 6u) << log;
  const SculptOp* strokes = records.data() + records.size() - 5;
  const SculptOp &unmoved = strokes[0], &turned = strokes[1], &afterReset = strokes[2],
                 &scaled = strokes[3], &afterSecondReset = strokes[4];
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(strokes[i].type, kOpBox) << "stroke " << i;
    EXPECT_EQ(strokes[i].mode, 3) << "stroke " << i;
  }
  // The unmoved stroke: world (0.1, 1, 0.5) is grid (105.6, 96, 144).
  EXPECT_NEAR(unmoved.matrix.m[12], 105.6f, 0.01f);
  EXPECT_NEAR(unmoved.matrix.m[13], 96.0f, 0.01f);
  EXPECT_NEAR(unmoved.matrix.m[14], 144.0f, 0.01f);
  EXPECT_NEAR(unmoved.radius, kDrawSize * 96.0f, 1e-4f);

  // Turned and moved, the same place on the sculpture: the same record.
  ExpectMatrixNear(turned.matrix, unmoved.matrix, 1e-3f, "turned");
  EXPECT_NEAR(turned.radius, unmoved.radius, 1e-3f);

  // Reset view: bit for bit the record of the start.
  for (const SculptOp* op : {&afterReset, &afterSecondReset}) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(op->matrix.m[i], unmoved.matrix.m[i]) << "reset m[" << i << "]";
    EXPECT_EQ(op->radius, unmoved.radius);
  }

  // Twice as large about the hands' midpoint: the brush covers half the samples, and world
  // (0.1, 1, 0.5) lies on the sculpture where (0.05, 1, 0.55) did: grid (100.8, 96, 148.8).
  EXPECT_NEAR(scaled.radius, unmoved.radius / 2.0f, 1e-3f);
  EXPECT_NEAR(scaled.matrix.m[0], unmoved.matrix.m[0] / 2.0f, 1e-3f);
  EXPECT_NEAR(scaled.matrix.m[12], 100.8f, 1e-3f);
  EXPECT_NEAR(scaled.matrix.m[13], 96.0f, 1e-3f);
  EXPECT_NEAR(scaled.matrix.m[14], 148.8f, 1e-3f);

  // The pictures: the sculpture moved when turned and when scaled, and is back after Reset view.
  const Image start = LoadPng(run.dir + "/start.png");
  const Image turnedImage = LoadPng(run.dir + "/turned.png");
  const Image scaledImage = LoadPng(run.dir + "/scaled.png");
  const Image reset = LoadPng(run.dir + "/reset.png");
  ASSERT_EQ(start.width, 432) << log;
  ASSERT_EQ(reset.width, 432) << log;
  EXPECT_GT(DifferentPixels(start, turnedImage), 2000);
  EXPECT_GT(DifferentPixels(start, scaledImage), 2000);
  EXPECT_LT(DifferentPixels(start, reset), 50);

  // The same session through the simulated headset's OpenXR runtime, where the grips are the
  // squeeze actions: the same file, byte for byte.
  const GrabRun xr = RunGrab(temp, "openxr",
                             {"LOOMWORK_VR_RUNTIME=openxr",
                              "XR_RUNTIME_JSON=" LOOMWORK_XR_SIM_MANIFEST});
  ASSERT_EQ(xr.process.exitCode, 0) << xr.process.Describe();
  const std::string saved = FileBytes(run.dir + "/loomwork/sculptures/slot1.sculpt");
  EXPECT_TRUE(FileBytes(xr.dir + "/loomwork/sculptures/slot1.sculpt") == saved)
      << "the OpenXR session saved another sculpture\n" << xr.log;
}

}  // namespace
