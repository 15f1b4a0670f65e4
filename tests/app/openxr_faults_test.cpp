// The program on the simulated headset's OpenXR runtime when that runtime misbehaves: every fault
// is said in the log and ends in a retry or a clean stop, never a crash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/png_image.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_directory.h"
#include "tests/support/text_count.h"

namespace {

TEST(OpenXRFaultsTest, EachFaultIsLoggedAndEndsInARetryOrACleanStop) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no X display";
  struct Case {
    const char* fault;
    const char* logged;  // once per attempt when retried
    bool retried;        // refused at start: three quiet retries, then the desktop offered
  };
  const Case cases[] = {
      {"refuse-gl-session", "OpenXR: no session on the program's OpenGL context", true},
      {"no-rgba-formats", "offers neither GL_SRGB8_ALPHA8 nor GL_RGBA8", true},
      {"lose-session-at=20", "Closing: the OpenXR session was lost", false},
      {"bad-right-pose", "at an unusable pose; it counts as untracked", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    TempDirectory temp;
    // The right hand strokes inside the grid from frame 2 (an untracked hand never strokes: the
    // application's own tests hold that).
    temp.WriteFile("t.timeline",
                   "at 0\npose right 0 1.0 0.3 0 0 0\nat 2\ntrigger right 1\nat 60\nquit\n");
    ProcessOptions options;
    options.workingDirectory = LOOMWORK_DATA_DIR;
    options.extraEnvironment = {"LOOMWORK_VR_RUNTIME=openxr",
                                "XR_RUNTIME_JSON=" LOOMWORK_XR_SIM_MANIFEST,
                                "LOOMWORK_XR_SIM_FAULT=" + std::string(c.fault),
                                "LOOMWORK_VR_TIMELINE=" + temp.File("t.timeline"),
                                "LOOMWORK_VR_UNPACED=1", "LOOMWORK_VR_EYE_SIZE=216x240",
                                "LOOMWORK_UNATTENDED=1", "XDG_DATA_HOME=" + temp.Path()};
    const ProcessResult result = RunProcess(LOOMWORK_PATH, {"--verbose", "--dataroot=" + temp.Path()}, options);
    const std::string log = result.err + result.out;
    // Refused at start and the desktop window declined, the program ends by itself with a
    // failure.
    EXPECT_EQ(result.exitCode, c.retried ? 1 : 0) << result.Describe();
    if (c.retried) {
      EXPECT_EQ(Occurrences(log, c.logged), 4) << log;
      EXPECT_EQ(Occurrences(log, "Sculpt in a desktop window instead?"), 1) << log;
    } else {
      EXPECT_EQ(Occurrences(log, c.logged), 1) << log;
      EXPECT_EQ(log.find("Sculpt in a desktop window instead?"), std::string::npos) << log;
    }
  }
}

// Quitting with the session running asks the runtime to end it and follows its states to
// EXITING, instead of destroying a session in the middle of a frame.
TEST(OpenXRFaultsTest, QuittingAsksTheRuntimeToEndTheSession) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no X display";
  TempDirectory temp;
  temp.WriteFile("t.timeline", "at 0\npose right 0 1.0 0.3 0 0 0\nat 1000\nquit\n");
  ProcessOptions options;
  options.workingDirectory = LOOMWORK_DATA_DIR;
  options.extraEnvironment = {"LOOMWORK_VR_RUNTIME=openxr",
                              "XR_RUNTIME_JSON=" LOOMWORK_XR_SIM_MANIFEST,
                              "LOOMWORK_VR_TIMELINE=" + temp.File("t.timeline"),
                              "LOOMWORK_VR_UNPACED=1", "LOOMWORK_VR_EYE_SIZE=216x240",
                              "LOOMWORK_EXIT_AFTER_FRAMES=20", "LOOMWORK_UNATTENDED=1",
                              "XDG_DATA_HOME=" + temp.Path()};
  const ProcessResult result =
      RunProcess(LOOMWORK_PATH, {"--verbose", "--dataroot=" + temp.Path()}, options);
  const std::string log = result.err + result.out;
  ASSERT_EQ(result.exitCode, 0) << result.Describe();
  const size_t stopping = log.find("OpenXR: session STOPPING");
  ASSERT_NE(stopping, std::string::npos) << log;
  EXPECT_NE(log.find("OpenXR: session EXITING", stopping), std::string::npos) << log;
  EXPECT_EQ(log.find("did not reach EXITING"), std::string::npos) << log;
  EXPECT_EQ(log.find("Closing:"), std::string::npos) << "the program's own quit is no news\n" << log;
  EXPECT_EQ(log.find("xrRequestExitSession"), std::string::npos) << log;
}

// A swapchain wait that times out keeps its image: the next frame waits on that image again and
// draws into it, so every eye image the runtime shows afterwards is the frame's own, never an
// image nobody drew (which the runtime would show black).
TEST(OpenXRFaultsTest, ATimedOutSwapchainWaitIsRetriedOnTheSameImage) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no X display";
  TempDirectory temp;
  std::string timeline;
  constexpr int kFirst = 2, kLast = 12;
  for (int frame = kFirst; frame <= kLast; ++frame) {
    timeline += "at " + std::to_string(frame) + "\ncapture left " +
                temp.File("f" + std::to_string(frame) + ".png") + "\n";
  }
  timeline += "at 20\nquit\n";
  temp.WriteFile("t.timeline", timeline);
  ProcessOptions options;
  options.workingDirectory = LOOMWORK_DATA_DIR;
  options.extraEnvironment = {"LOOMWORK_VR_RUNTIME=openxr",
                              "XR_RUNTIME_JSON=" LOOMWORK_XR_SIM_MANIFEST,
                              "LOOMWORK_XR_SIM_FAULT=wait-timeout-at=5",
                              "LOOMWORK_VR_TIMELINE=" + temp.File("t.timeline"),
                              "LOOMWORK_VR_UNPACED=1", "LOOMWORK_VR_EYE_SIZE=216x240",
                              "LOOMWORK_UNATTENDED=1", "XDG_DATA_HOME=" + temp.Path()};
  const ProcessResult result =
      RunProcess(LOOMWORK_PATH, {"--verbose", "--dataroot=" + temp.Path()}, options);
  const std::string log = result.err + result.out;
  ASSERT_EQ(result.exitCode, 0) << result.Describe();
  EXPECT_EQ(Occurrences(log, "xrWaitSwapchainImage: XR_TIMEOUT_EXPIRED"), 1) << log;
  EXPECT_EQ(log.find("xrAcquireSwapchainImage"), std::string::npos) << log;
  int written = 0;
  for (int frame = kFirst; frame <= kLast; ++frame) {
    SCOPED_TRACE(frame);
    const std::string path = temp.File("f" + std::to_string(frame) + ".png");
    if (access(path.c_str(), F_OK) != 0) continue;  // the frame of the timeout shows no layer
    ++written;
    const Image image = LoadPng(path);
    ASSERT_EQ(image.width, 216);
    long brightness = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) brightness += image.At(x, y)[0] + image.At(x, y)[1];
    }
    EXPECT_GT(brightness / (image.width * image.height), 60) << "an image nobody drew";
  }
  EXPECT_GE(written, kLast - kFirst) << log;
}

}  // namespace
