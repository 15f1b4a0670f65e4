// OpenVRAppHost and its render models over the simulated headset, with the real OpenGL driver:
// start-up and its failures, controller input, poses, the eye targets, submission and the
// companion window.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "application/application.h"
#include "tests/gfx/gl_test_context.h"
#include "tests/support/log_capture.h"
#include "tests/vr/runtime_test_util.h"
#include "vr/openvr_app_host.h"
#include "vr/simulated/simulated_headset.h"

namespace {

using vr::sim::ActiveHeadset;
using vr::sim::SetOptionsOverride;
using vr::sim::SimulatedHeadsetOptions;
using vr::sim::testing::ScopedEnvironment;

// Tracked-device indices of the simulated headset's controllers; the tests below treat index 0 as
// the headset and 3 and 4 as tracking references.
constexpr uint32_t kLeftHand = 1;
constexpr uint32_t kRightHand = 2;

// Clears each eye to its own colour (left red, right blue) and submits, as the sculpting
// application does at the end of a VR frame.
class RecordingApplication : public Application {
 public:
  // Counters let each test check that the host calls Init and Shutdown in pairs and how many
  // frames it drove.
  int inits = 0;
  int shutdowns = 0;
  int frames = 0;
  // Copies of the FrameInfo from Init and from the latest frame, so tests can inspect them after
  // the host has returned.
  FrameInfo initInfo;
  FrameInfo lastFrame;

  RunMode GetRunMode() override { return RunMode::ClientOnly; }
  // Dereferences info without a check, so the host must pass a FrameInfo to Init.
  void Init(Draw::DrawContext*, AudioStreamer*, const FrameInfo* info) override {
    ++inits;
    initInfo = *info;
  }
  void Shutdown(Draw::DrawContext*) override { ++shutdowns; }
  void ProcessSystemKeys(Controls*, bool*) override {}
  void ProcessControls(Controls*, bool*) override {}
  // Each view binds its own eye target cleared to its colour: view 0 red, view 1 blue. SubmitFrame
  // then hands both eyes to the runtime, which the submission test counts per eye.
  void UpdateAndRender(Draw::DrawContext*, const FrameInfo* info) override {
    ++frames;
    lastFrame = *info;
    const float colours[2][4] = {{1, 0, 0, 1}, {0, 0, 1, 1}};
    for (int view = 0; view < info->viewCount; ++view) {
      info->bindTarget(view, info, colours[view]);
    }
    info->vrSystem->SubmitFrame();
  }
};

// The window size is a constructor argument so the mono fixture can ask for a square 720 by 720
// window instead of 1280 by 720.
class OpenVRAppHostTest : public ::testing::Test {
 protected:
  explicit OpenVRAppHostTest(int width = 1280, int height = 720) : gl_(width, height) {}

  // Unpaced frames and 32 by 40 eyes keep each frame small. The simulated headset reads options_
  // through the override pointer, so options_ must stay alive until TearDown clears the override.
  void SetUp() override {
    REQUIRE_GL(gl_);
    options_.paced = false;
    options_.eyeWidth = 32;
    options_.eyeHeight = 40;
    SetOptionsOverride(&options_);
  }
  // Order matters: the host is shut down only if Init succeeded, destroyed, and then the runtime
  // is shut down. Clearing the override last keeps the headset from holding a pointer into the
  // fixture.
  void TearDown() override {
    if (host_ != nullptr && started_) host_->Shutdown();
    host_.reset();
    vr::VR_ShutdownInternal();
    SetOptionsOverride(nullptr);
  }

  // started_ records whether Init succeeded, so TearDown never shuts down a host that did not
  // start.
  bool Start(bool monoView = false) {
    host_ = std::make_unique<OpenVRAppHost>(gl_.Context(), nullptr, &app_);
    started_ = host_->Init(monoView);
    return started_;
  }
  // One frame as the run loop drives it.
  void Frame() {
    // A frame in the run loop's order: PollInput must report VR input, then BeginFrame,
    // RenderFrame and EndFrame.
    bool vrInput = false;
    host_->PollInput(nullptr, &vrInput);
    EXPECT_TRUE(vrInput);
    gl_.Context()->BeginFrame();
    host_->RenderFrame();
    host_->EndFrame();
  }

  GLTestContext gl_;
  ScopedEnvironment runtime_{"LOOMWORK_VR_RUNTIME", "simulated"};
  SimulatedHeadsetOptions options_;
  RecordingApplication app_;
  // Declared after gl_ and app_, so it is destroyed before the context and the application it was
  // built with.
  std::unique_ptr<OpenVRAppHost> host_;
  bool started_ = false;
};

TEST_F(OpenVRAppHostTest, StartupFailuresAreReportedAndLeaveTheApplicationAsItWas) {
  struct Case {
    const char* name;
    const char* runtime;  // LOOMWORK_VR_RUNTIME, null: unset
    bool systemVersionInvalid, renderModelsMissing, compositorMissing;
    std::vector<const char*> messages;
  };
  const Case cases[] = {
      {"no runtime", nullptr, false, false, false,
       {"Unable to init VR runtime: Installation Not Found (100)"}},
      {"system version", "simulated", true, false, false,
       {"Unable to init VR runtime: Interface Not Found (105)"}},
      {"render models", "simulated", false, true, false,
       {"Unable to get render model interface: Interface Not Found (105)"}},
      {"compositor", "simulated", false, false, true,
       {"Compositor initialization failed. See log file for details",
        "VR host - Failed to initialize VR Compositor!"}},
  };
  // Unset means the installed OpenXR runtime: the loader is pointed at a manifest that is missing.
  ScopedEnvironment noOpenXR("XR_RUNTIME_JSON", "/nonexistent/openxr_runtime.json");
  // Each case sets its own runtime variable and headset options. The fixture's options_ is copied,
  // so eye size and pacing stay as in SetUp.
  for (const Case& c : cases) {
    ScopedEnvironment runtime("LOOMWORK_VR_RUNTIME", c.runtime);
    SimulatedHeadsetOptions options = options_;
    options.systemVersionInvalid = c.systemVersionInvalid;
    options.renderModelsMissing = c.renderModelsMissing;
    options.compositorMissing = c.compositorMissing;
    SetOptionsOverride(&options);
    RecordingApplication app;
    LogCapture log;
    {
      // The host lives in its own block, so its destructor has run before the log checks,
      // including the check for the destructor's "Shutdown" line.
      OpenVRAppHost host(gl_.Context(), nullptr, &app);
      EXPECT_FALSE(host.Init(false)) << c.name;
    }
    for (const char* message : c.messages) EXPECT_TRUE(log.Contains(message)) << c.name;
    EXPECT_TRUE(log.Contains("Shutdown")) << "the destructor says goodbye";
    // Only the compositor is missed after the application has started; it is shut down again
    // so that the next attempt starts it afresh.
    EXPECT_EQ(app.inits, c.compositorMissing ? 1 : 0) << c.name;
    // Whatever was started is stopped: zero inits with zero shutdowns, or one of each in the
    // compositor case.
    EXPECT_EQ(app.shutdowns, app.inits) << c.name;
    // A failed Init must leave no simulated headset running, or the next case would find the
    // previous one.
    EXPECT_EQ(ActiveHeadset(), nullptr) << c.name << ": the runtime was left running";
  }
}

TEST_F(OpenVRAppHostTest, StartsTheApplicationOnceWithTheHeadsetsViews) {
  LogCapture log;
  ASSERT_TRUE(Start());
  EXPECT_EQ(app_.inits, 1);
  EXPECT_TRUE(app_.initInfo.isVR);
  EXPECT_EQ(app_.initInfo.viewCount, 2);
  EXPECT_EQ(app_.initInfo.vrSystem, host_.get());
  EXPECT_STREQ(host_->TrackingSystemName(), "loomwork_simulated");
  EXPECT_STREQ(host_->SerialNumber(), "SIM-HMD-0001");
  // The render size comes from the eyeWidth and eyeHeight set in SetUp (32 by 40). The companion
  // width is the window's 1280.
  EXPECT_EQ(host_->RenderWidth(), 32u);
  EXPECT_EQ(host_->RenderHeight(), 40u);
  EXPECT_EQ(host_->CompanionWidth(), 1280);
  EXPECT_TRUE(log.Contains("LProj: "));

  // Both controllers share one model, both base stations another; the headset has none.
  EXPECT_EQ(host_->GetRenderModel(0), nullptr);
  ASSERT_NE(host_->GetRenderModel(kLeftHand), nullptr);
  EXPECT_EQ(host_->GetRenderModel(kLeftHand), host_->GetRenderModel(kRightHand));
  EXPECT_NE(host_->GetRenderModelTexture(kLeftHand), nullptr);
  ASSERT_NE(host_->GetRenderModel(3), nullptr);
  EXPECT_EQ(host_->GetRenderModel(3), host_->GetRenderModel(4));
  EXPECT_EQ(host_->RenderModels().CachedModelCount(), 2u);
  EXPECT_EQ(ActiveHeadset()->RenderModelRequests(), 2u);
  EXPECT_EQ(ActiveHeadset()->LiveRenderModels(), 0u) << "runtime models are handed back";
  EXPECT_EQ(ActiveHeadset()->LiveTextures(), 0u);

  // Until the first poses arrive every pose is invalid and the head view is zero.
  Matrix4x4 pose;
  // Before any frame has polled the runtime, even the headset's pose is invalid.
  EXPECT_FALSE(host_->GetDevicePose(0, &pose));
  Frame();
  EXPECT_EQ(app_.frames, 1);
  // The first frame's head view is still the zero matrix (m[15] of any affine matrix is 1), yet
  // the pose is valid once that frame has run.
  EXPECT_EQ(app_.lastFrame.headView.m[15], 0.0f);
  EXPECT_TRUE(host_->GetDevicePose(0, &pose));
  EXPECT_EQ(host_->GetDeviceKind(0), DeviceKind::Headset);
  EXPECT_EQ(host_->GetDeviceKind(kRightHand), DeviceKind::Controller);
  EXPECT_EQ(host_->GetDeviceKind(3), DeviceKind::TrackingReference);
  // Index 7 has no device, so it reports no kind.
  EXPECT_EQ(host_->GetDeviceKind(7), DeviceKind::None);
  Frame();
  EXPECT_EQ(host_->ConnectedDeviceCount(), 4u);
  EXPECT_EQ(app_.lastFrame.width, 32u);
  EXPECT_EQ(app_.lastFrame.eyeFramebuffer[1], host_->Eye(1).renderFramebuffer);
  // The head view inverts the head pose.
  const Matrix4x4 product = pose * app_.lastFrame.headView;
  // i % 5 == 0 picks entries 0, 5, 10 and 15, the diagonal of the 4x4 matrix, so the product must
  // be the identity.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f);

  // The activation events at start found the controllers' and stations' models in the cache;
  // only the headset's own model (never loaded at start) was asked for.
  EXPECT_TRUE(log.Contains("Device 2 attached. Setting up render model."));
  // Three requests: the two shared models fetched at start, plus the headset's own model.
  EXPECT_EQ(ActiveHeadset()->RenderModelRequests(), 3u);
  EXPECT_NE(host_->GetRenderModel(0), nullptr);

  // Shut down here and clear started_ so TearDown does not shut the host down a second time.
  host_->Shutdown();
  started_ = false;
  EXPECT_EQ(app_.shutdowns, 1);
  EXPECT_EQ(ActiveHeadset(), nullptr);
}

// Trace: frame 1 presses menu and left, so both show as pressed now. Frame 2 changes nothing, so
// no edges. Frame 3 lets go of menu, so menu is released now. Frame 4 shows no edges again.
TEST_F(OpenVRAppHostTest, ButtonsReportPressesAndReleasesForOnePoll) {
  ASSERT_TRUE(Start());
  vr::sim::SimulatedHeadset* headset = ActiveHeadset();
  const uint64_t menu = vr::ButtonMaskFromId(vr::k_EButton_ApplicationMenu);
  const uint64_t left = vr::ButtonMaskFromId(vr::k_EButton_DPad_Left);
  headset->SetButtonsPressed(kRightHand, menu | left);
  Frame();
  // The same pointer is read after later frames, so the test relies on the host updating this
  // ControllerState in place.
  const ControllerState* state = host_->GetControllerState(kRightHand);
  EXPECT_EQ(state->role, kRoleRightHand);
  EXPECT_EQ(host_->GetControllerState(kLeftHand)->role, kRoleLeftHand);
  EXPECT_EQ(state->buttonsPressed, menu | left);
  EXPECT_EQ(state->buttonsPressedNow, menu | left);
  Frame();
  EXPECT_EQ(state->buttonsPressedNow, 0u);
  EXPECT_EQ(state->buttonsReleasedNow, 0u);
  headset->SetButtonsPressed(kRightHand, left);
  Frame();
  EXPECT_EQ(state->buttonsReleasedNow, menu);
  EXPECT_EQ(state->buttonsPressedNow, 0u);
  Frame();
  EXPECT_EQ(state->buttonsReleasedNow, 0u);
}

TEST_F(OpenVRAppHostTest, AxesReportTheirTypesAndTheTrigger) {
  // Each pass restarts the host with the trigger on a different axis. Start replaces host_, and
  // the Shutdown at the end of the pass keeps TearDown from shutting it down again.
  for (int triggerAxis : {1, 3}) {
    options_.triggerAxis = triggerAxis;
    SetOptionsOverride(&options_);
    ASSERT_TRUE(Start());
    ActiveHeadset()->SetTrigger(kRightHand, 0.75f);
    Frame();
    const ControllerState* state = host_->GetControllerState(kRightHand);
    EXPECT_EQ(state->triggerAxis, triggerAxis);
    EXPECT_EQ(state->axisTypes[triggerAxis], 0);
    EXPECT_EQ(state->trackpadAxis, 0);
    EXPECT_EQ(state->axisTypes[0], 1);
    EXPECT_EQ(state->axes[triggerAxis].x, 0.75f);
    host_->Shutdown();
    started_ = false;
  }
}

// A controller whose pose turns invalid still reports its kind, but GetDevicePose refuses it.
TEST_F(OpenVRAppHostTest, ADeviceWithoutAValidPoseKeepsItsKindAndIsNotPosed) {
  ASSERT_TRUE(Start());
  Frame();
  Matrix4x4 pose;
  ASSERT_TRUE(host_->GetDevicePose(kRightHand, &pose));
  ActiveHeadset()->SetPoseValid(kRightHand, false);
  Frame();
  EXPECT_FALSE(host_->GetDevicePose(kRightHand, &pose));
  EXPECT_EQ(host_->GetDeviceKind(kRightHand), DeviceKind::Controller);
}

TEST_F(OpenVRAppHostTest, SubmitsTheResolvedEyesAndMirrorsBothIntoTheWindow) {
  ASSERT_TRUE(Start());
  Frame();
  vr::sim::SimulatedHeadset* headset = ActiveHeadset();
  EXPECT_EQ(headset->SubmitCount(vr::Eye_Left), 1u);
  EXPECT_EQ(headset->SubmitCount(vr::Eye_Right), 1u);
  EXPECT_EQ(headset->LastSubmittedTexture(vr::Eye_Left), host_->Eye(0).resolveTexture);
  EXPECT_EQ(headset->LastSubmittedTexture(vr::Eye_Right), host_->Eye(1).resolveTexture);

  // Draw the companion view again (EndFrame cleared it) and read the window back.
  gl_.Context()->BeginFrame();
  host_->RenderFrame();
  const int w = gl_.Width();
  const int h = gl_.Height();
  // Pixels are packed with red in the lowest byte: left-eye red at a quarter of the width,
  // right-eye blue at three quarters.
  const uint32_t red = 0xFF0000FFu;
  const uint32_t blue = 0xFFFF0000u;
  EXPECT_EQ(gl_.Pixel(w / 4, h / 2), red);
  EXPECT_EQ(gl_.Pixel(3 * w / 4, h / 2), blue);
}

class OpenVRAppHostMonoTest : public OpenVRAppHostTest {
 protected:
  OpenVRAppHostMonoTest() : OpenVRAppHostTest(720, 720) {}
};

// In mono view the left eye covers the whole square window, so both an eighth and seven eighths of
// the width read red.
TEST_F(OpenVRAppHostMonoTest, MonoViewShowsTheLeftEyeOverTheWholeWindow) {
  ASSERT_TRUE(Start(true));
  EXPECT_EQ(host_->CompanionWidth(), 720);
  EXPECT_EQ(host_->CompanionHeight(), 720);
  Frame();
  gl_.Context()->BeginFrame();
  host_->RenderFrame();
  const uint32_t red = 0xFF0000FFu;
  EXPECT_EQ(gl_.Pixel(gl_.Width() / 8, gl_.Height() / 2), red);
  EXPECT_EQ(gl_.Pixel(gl_.Width() * 7 / 8, gl_.Height() / 2), red);
}

// ---------------------------------------------------------------- render models

class RenderModelManagerTest : public OpenVRAppHostTest {
 protected:
  // Starts the runtime directly, without a host, and hands its render-model interface to the
  // manager under test. Each test calls this before touching manager_.
  void Begin(const SimulatedHeadsetOptions& options) {
    SetOptionsOverride(&options);
    vr::EVRInitError error = vr::VRInitError_None;
    vr::VR_InitInternal(&error, vr::VRApplication_Scene);
    ASSERT_EQ(error, vr::VRInitError_None);
    system_ = static_cast<vr::IVRSystem*>(vr::VR_GetGenericInterface(vr::IVRSystem_Version, &error));
    manager_.renderModels = static_cast<vr::IVRRenderModels*>(
        vr::VR_GetGenericInterface(vr::IVRRenderModels_Version, &error));
  }
  // The manager's models are released while the GL context and runtime still exist, before the
  // base TearDown shuts the runtime down.
  void TearDown() override {
    manager_.ReleaseModels(gl_.Context());
    OpenVRAppHostTest::TearDown();
  }

  vr::IVRSystem* system_ = nullptr;
  OpenVRRenderModelManager manager_;
};

TEST_F(RenderModelManagerTest, ModelsLoadThroughSlowAnswersAndAreSharedByName) {
  SimulatedHeadsetOptions options = options_;
  // The simulated runtime gives slow answers for three polls, so the manager has to keep asking
  // until the model and texture are ready.
  options.loadingPolls = 3;
  Begin(options);
  manager_.LoadConnectedDeviceModels(gl_.Context(), system_);
  ASSERT_NE(manager_.DeviceModel(kLeftHand), nullptr);
  EXPECT_EQ(manager_.DeviceModel(kLeftHand), manager_.DeviceModel(kRightHand));
  EXPECT_EQ(manager_.DeviceModel(0), nullptr);
  const RenderModel* model = manager_.DeviceModel(kLeftHand);
  EXPECT_GT(model->mesh.indexCount, 0u);
  EXPECT_NE(model->texture, nullptr);

  const uint32_t requests = ActiveHeadset()->RenderModelRequests();
  manager_.LoadDeviceModel(gl_.Context(), system_, kRightHand);
  EXPECT_EQ(ActiveHeadset()->RenderModelRequests(), requests) << "the cache answers";
  // Indices 16 and 1000 name no connected device, so neither may reach the runtime with a request.
  manager_.LoadDeviceModel(gl_.Context(), system_, 16);
  manager_.LoadDeviceModel(gl_.Context(), system_, 1000);
  EXPECT_EQ(ActiveHeadset()->RenderModelRequests(), requests);
}

TEST_F(RenderModelManagerTest, AModelWithoutTextureIsNotCachedAndAskedForAgain) {
  SimulatedHeadsetOptions options = options_;
  // Every texture load fails, so a model arrives without its texture.
  options.textureFails = true;
  Begin(options);
  LogCapture log;
  manager_.LoadDeviceModel(gl_.Context(), system_, kLeftHand);
  EXPECT_EQ(manager_.DeviceModel(kLeftHand), nullptr);
  EXPECT_TRUE(log.Contains("Unable to load render texture id:1 for render model loomwork_controller"));
  EXPECT_TRUE(log.Contains(
      "Unable to load render model for tracked device 1 (loomwork_simulated.loomwork_controller)"));
  EXPECT_EQ(manager_.CachedModelCount(), 0u);
  EXPECT_EQ(ActiveHeadset()->LiveRenderModels(), 0u) << "the runtime's model was freed";
  const uint32_t textureRequests = ActiveHeadset()->TextureRequests();
  manager_.LoadDeviceModel(gl_.Context(), system_, kRightHand);
  // Because the failed model was not cached, the right controller's load asks the runtime for the
  // texture again.
  EXPECT_GT(ActiveHeadset()->TextureRequests(), textureRequests);

  log.Clear();
  // An unknown model name gives null and logs the runtime's error, rather than caching anything.
  EXPECT_EQ(manager_.FindOrLoadModel(gl_.Context(), "no_such_model"), nullptr);
  EXPECT_TRUE(log.Contains("Unable to load render model no_such_model - VRRenderModelError_InvalidModel"));
}

}  // namespace
