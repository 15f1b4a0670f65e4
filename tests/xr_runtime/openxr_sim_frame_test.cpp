// Frames on the simulated headset's runtime, through the real Khronos loader and on a real OpenGL
// context: frame calls out of order, swapchain images, the views of the timeline's head and the
// captures of the submitted images.
#include <cmath>

#include "tests/support/png_image.h"
#include "tests/xr_runtime/openxr_sim_client_fixture.h"

namespace {

using vr::xrsim::testing::CompanionWindow;
using vr::xrsim::testing::OpenDisplay;
using vr::xrsim::testing::XrClient;

// Turns degrees into radians for the expected field-of-view angles: 50 degrees becomes 50 * kPi /
// 180, about 0.8727.
constexpr float kPi = 3.14159265f;

TEST_F(XrClient, FrameAndSessionCallsOutOfOrderAreRefused) {
  CreateInstance();
  CreateSession();
  XrFrameState state{XR_TYPE_FRAME_STATE};
  XrFrameEndInfo end{XR_TYPE_FRAME_END_INFO};
  end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
  XrSessionBeginInfo begin{XR_TYPE_SESSION_BEGIN_INFO};
  begin.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
  // Copies the predicted display time into end, so any later endFrame submits the time that the
  // most recent wait returned.
  const auto wait = [&] {
    const XrResult r = xrWaitFrame(session_, nullptr, &state);
    end.displayTime = state.predictedDisplayTime;
    return r;
  };
  const auto beginFrame = [&] { return xrBeginFrame(session_, nullptr); };
  const auto endFrame = [&] { return xrEndFrame(session_, &end); };
  // The steps run once, in this order, on one session, and each step leaves the state that the
  // next one meets. For example, the second begin session finds the session already running, and
  // "end twice" follows an end that has already closed the frame.
  const std::pair<const char*, std::function<XrResult()>> steps[] = {
      {"wait before the session runs", wait},  // -> SESSION_NOT_RUNNING
      {"begin frame before the session runs", beginFrame},
      {"end session before it runs", [&] { return xrEndSession(session_); }},
      {"begin session", [&] { return xrBeginSession(session_, &begin); }},
      {"begin session twice", [&] { return xrBeginSession(session_, &begin); }},
      {"begin frame without wait", beginFrame},
      {"end frame without begin", endFrame},
      {"wait", wait},
      {"begin", beginFrame},
      {"wait again", wait},
      {"begin again: the open frame is discarded", beginFrame},
      {"end", endFrame},
      {"end twice", endFrame},
      {"end session while running and not stopping", [&] { return xrEndSession(session_); }},
  };
  // These results match the steps by index. The fourth, XR_SUCCESS, is the first begin session.
  // The eleventh, XR_FRAME_DISCARDED, is the begin that follows a second wait while a frame is
  // still open. A new step needs its result added at the same place.
  const XrResult expected[] = {
      XR_ERROR_SESSION_NOT_RUNNING, XR_ERROR_SESSION_NOT_RUNNING, XR_ERROR_SESSION_NOT_RUNNING,
      XR_SUCCESS, XR_ERROR_SESSION_RUNNING, XR_ERROR_CALL_ORDER_INVALID,
      XR_ERROR_CALL_ORDER_INVALID, XR_SUCCESS, XR_SUCCESS, XR_SUCCESS, XR_FRAME_DISCARDED,
      XR_SUCCESS, XR_ERROR_CALL_ORDER_INVALID, XR_ERROR_SESSION_NOT_STOPPING};
  // Keeps the two tables the same length at compile time, so the loop never reads past either one.
  static_assert(std::size(steps) == std::size(expected));
  for (size_t i = 0; i < std::size(steps); ++i) {
    // The step's name is printed with any mismatch, so a failure names the call that gave the
    // wrong result.
    EXPECT_EQ(steps[i].second(), expected[i]) << steps[i].first;
  }
}

TEST_F(XrClient, SwapchainImagesFollowAcquireWaitRelease) {
  CreateInstance();
  CreateSession();
  // The stage space is needed later as the space of the projection layer.
  const XrSpace stage = ReferenceSpace(XR_REFERENCE_SPACE_TYPE_STAGE);
  const XrSwapchain swapchain = Swapchain();
  XrSwapchainImageWaitInfo waitInfo{XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO};
  uint32_t index = 0;
  // Before any image has been acquired, both wait and release are refused.
  EXPECT_EQ(xrWaitSwapchainImage(swapchain, &waitInfo), XR_ERROR_CALL_ORDER_INVALID);
  EXPECT_EQ(xrReleaseSwapchainImage(swapchain, nullptr), XR_ERROR_CALL_ORDER_INVALID);
  // Three acquires in a row return indices 0, 1 and 2 in turn. The test relies on the runtime
  // giving a swapchain three images, the same count that RenderImage enumerates.
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(xrAcquireSwapchainImage(swapchain, nullptr, &index), XR_SUCCESS);
    EXPECT_EQ(index, i);
  }
  // A fourth acquire fails because no image is left to hand out.
  EXPECT_EQ(xrAcquireSwapchainImage(swapchain, nullptr, &index), XR_ERROR_CALL_ORDER_INVALID)
      << "all three images are out";
  // The oldest acquired image has not been waited on, so releasing it is refused.
  EXPECT_EQ(xrReleaseSwapchainImage(swapchain, nullptr), XR_ERROR_CALL_ORDER_INVALID)
      << "release before wait";
  // A wait succeeds once. A second wait with no release in between is refused.
  EXPECT_EQ(xrWaitSwapchainImage(swapchain, &waitInfo), XR_SUCCESS);
  EXPECT_EQ(xrWaitSwapchainImage(swapchain, &waitInfo), XR_ERROR_CALL_ORDER_INVALID);

  // The base is a valid 16x16 single-image RGBA8 description, and each entry below changes exactly
  // one of its fields.
  XrSwapchainCreateInfo bad{XR_TYPE_SWAPCHAIN_CREATE_INFO};
  bad.format = GL_RGBA8;
  bad.sampleCount = bad.faceCount = bad.arraySize = bad.mipCount = 1;
  bad.width = bad.height = 16;
  XrSwapchain unused = XR_NULL_HANDLE;
  // The cases are a format other than RGBA8, six faces, 257 array layers, zero width, and six mip
  // levels. Six levels is more than the five (16, 8, 4, 2, 1) that a 16-wide image has. Each case
  // has the result it should get.
  const std::pair<std::function<void(XrSwapchainCreateInfo*)>, XrResult> creates[] = {
      {[](XrSwapchainCreateInfo* i) { i->format = GL_RGB565; }, XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED},
      {[](XrSwapchainCreateInfo* i) { i->faceCount = 6; }, XR_ERROR_FEATURE_UNSUPPORTED},
      {[](XrSwapchainCreateInfo* i) { i->arraySize = 257; }, XR_ERROR_FEATURE_UNSUPPORTED},
      {[](XrSwapchainCreateInfo* i) { i->width = 0; }, XR_ERROR_VALIDATION_FAILURE},
      {[](XrSwapchainCreateInfo* i) { i->mipCount = 6; }, XR_ERROR_VALIDATION_FAILURE},
  };
  for (const auto& [spoil, expected] : creates) {
    // Each case starts again from bad, so the changes made by earlier cases never add up.
    XrSwapchainCreateInfo info = bad;
    spoil(&info);
    EXPECT_EQ(xrCreateSwapchain(session_, &info, &unused), expected);
  }

  // A layer may only show released images, inside their bounds.
  Begin();
  // A new swapchain none of whose images have been acquired or released, kept apart from the one
  // above whose images are still out.
  const XrSwapchain fresh = Swapchain();
  // Both eyes name the whole 64x48 image of the same swapchain.
  XrCompositionLayerProjectionView views[2] = {{XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW},
                                               {XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW}};
  for (auto& v : views) {
    v.pose.orientation.w = 1.0f;
    v.subImage.swapchain = fresh;
    v.subImage.imageRect.extent = {64, 48};
  }
  XrCompositionLayerProjection layer{XR_TYPE_COMPOSITION_LAYER_PROJECTION};
  layer.space = stage;
  layer.viewCount = 2;
  layer.views = views;
  const std::vector<const XrCompositionLayerBaseHeader*> layers = {
      reinterpret_cast<const XrCompositionLayerBaseHeader*>(&layer)};
  // Frame waits, begins and then ends with this layer, and the runtime refuses it. The calls below
  // end the frame directly, so the test expects a refused end to leave the frame open.
  EXPECT_EQ(Frame(layers), XR_ERROR_LAYER_INVALID) << "never released";
  XrFrameEndInfo end{XR_TYPE_FRAME_END_INFO};
  end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
  // The display time from Frame's wait, so every retry submits the frame that is still open.
  end.displayTime = lastDisplayTime_;
  // With an empty draw, this only acquires, waits on and releases one image, so the layer now
  // shows a released image.
  RenderImage(fresh, [] {});
  // With a width of 64, an x offset of 1 makes the rect reach column 65 of a 64-wide image.
  views[1].subImage.imageRect.offset = {1, 0};
  end.layerCount = 1;
  end.layers = layers.data();
  EXPECT_EQ(xrEndFrame(session_, &end), XR_ERROR_SWAPCHAIN_RECT_INVALID);
  views[1].subImage.imageRect.offset = {0, 0};
  // PRIMARY_STEREO needs one view for each eye, so a layer with one view is refused.
  layer.viewCount = 1;
  EXPECT_EQ(xrEndFrame(session_, &end), XR_ERROR_VALIDATION_FAILURE) << "one view for two eyes";
  layer.viewCount = 2;
  end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_ADDITIVE;
  EXPECT_EQ(xrEndFrame(session_, &end), XR_ERROR_ENVIRONMENT_BLEND_MODE_UNSUPPORTED);
  end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
  // With every field restored, the same open frame finally ends.
  EXPECT_EQ(xrEndFrame(session_, &end), XR_SUCCESS);
}

TEST_F(XrClient, ViewsAreTheEyesOfTheTimelinesHead) {
  // The pose line sets the head's position; the checks below show it as (1, 1.6, 0) in stage
  // space.
  CreateInstance("at 1\npose head 1 1.6 0 90 0 0\n");  // turned to face -x
  CreateSession();
  const XrSpace stage = ReferenceSpace(XR_REFERENCE_SPACE_TYPE_STAGE);
  const XrSpace view = ReferenceSpace(XR_REFERENCE_SPACE_TYPE_VIEW);
  Begin();
  // A frame has to pass first so that lastDisplayTime_ holds a predicted display time to locate
  // the views at.
  Frame();
  XrViewLocateInfo info{XR_TYPE_VIEW_LOCATE_INFO};
  info.viewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
  info.displayTime = lastDisplayTime_;
  XrViewState state{XR_TYPE_VIEW_STATE};
  XrView views[2] = {{XR_TYPE_VIEW}, {XR_TYPE_VIEW}};
  uint32_t count = 0;
  // In view space the eyes sit 0.032 on each side of the head, 0.064 apart.
  info.space = view;
  ASSERT_EQ(xrLocateViews(session_, &info, &state, 2, &count, views), XR_SUCCESS);
  EXPECT_NEAR(views[0].pose.position.x, -0.032f, 1e-6f);
  EXPECT_NEAR(views[1].pose.position.x, 0.032f, 1e-6f);
  // angleRight is 50 degrees. angleUp follows from the 64x48 eye size that CreateInstance sets:
  // tan 50 degrees is 1.1918, times 48/64 gives 0.8938, and its arctangent is about 0.7295
  // radians.
  EXPECT_NEAR(views[1].fov.angleRight, 50.0f * kPi / 180.0f, 1e-5f);
  EXPECT_NEAR(views[1].fov.angleUp, std::atan(std::tan(50.0f * kPi / 180.0f) * 48.0f / 64.0f),
              1e-5f);
  // In stage space the same eyes are moved and turned by the timeline's head pose.
  info.space = stage;
  ASSERT_EQ(xrLocateViews(session_, &info, &state, 2, &count, views), XR_SUCCESS);
  EXPECT_TRUE(state.viewStateFlags & XR_VIEW_STATE_POSITION_TRACKED_BIT);
  // Facing -x, the left eye sits towards +z.
  EXPECT_NEAR(views[0].pose.position.x, 1.0f, 1e-5f);
  // The eye offset is horizontal, so the eye keeps the head's height.
  EXPECT_NEAR(views[0].pose.position.y, 1.6f, 1e-5f);
  EXPECT_NEAR(views[0].pose.position.z, 0.032f, 1e-5f);
  // Only stereo is offered, so a mono request fails.
  info.viewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_MONO;
  EXPECT_EQ(xrLocateViews(session_, &info, &state, 2, &count, views),
            XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED);
}

TEST_F(XrClient, CaptureWritesTheSubmittedImageUpright) {
  // The PNGs are read right after the first ended frame, so the captures have to be written by the
  // time xrEndFrame returns.
  CreateInstance("at 1\ncapture left " + dir_.File("left.png") + "\ncapture right " +
                 dir_.File("right.png") + "\n");
  CreateSession();
  const XrSpace stage = ReferenceSpace(XR_REFERENCE_SPACE_TYPE_STAGE);
  const XrSwapchain swapchain = Swapchain(0x8C43 /* GL_SRGB8_ALPHA8 */, 64, 48);
  Begin();
  XrFrameState state{XR_TYPE_FRAME_STATE};
  ASSERT_EQ(xrWaitFrame(session_, nullptr, &state), XR_SUCCESS);
  ASSERT_EQ(xrBeginFrame(session_, nullptr), XR_SUCCESS);
  // OpenGL images start at the bottom: the upper rows (y >= 24) are the top of the picture.
  RenderImage(swapchain, [] {
    // With sRGB writes off, the clear colours are stored as given, which makes the expected bytes
    // exactly 0 and 255.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glEnable(GL_SCISSOR_TEST);
    // Rows 0 to 23 are the bottom half of the picture, and they are cleared blue.
    glScissor(0, 0, 64, 24);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Rows 24 to 47 are the top half, and they are cleared red.
    glScissor(0, 24, 64, 24);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(32, 0, 32, 48);  // the right half of the picture is green
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  });
  XrCompositionLayerProjectionView views[2] = {{XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW},
                                               {XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW}};
  for (auto& v : views) {
    v.pose.orientation.w = 1.0f;
    v.subImage.swapchain = swapchain;
    v.subImage.imageRect.extent = {64, 48};
  }
  // Offset 32 with width 32 gives the right eye columns 32 to 63, which are all green.
  views[1].subImage.imageRect = {{32, 0}, {32, 48}};  // the right eye shows the right half
  XrCompositionLayerProjection layer{XR_TYPE_COMPOSITION_LAYER_PROJECTION};
  layer.space = stage;
  layer.viewCount = 2;
  layer.views = views;
  const XrCompositionLayerBaseHeader* layers[] = {
      reinterpret_cast<const XrCompositionLayerBaseHeader*>(&layer)};
  XrFrameEndInfo end{XR_TYPE_FRAME_END_INFO};
  end.displayTime = state.predictedDisplayTime;
  end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
  end.layerCount = 1;
  end.layers = layers;
  ASSERT_EQ(xrEndFrame(session_, &end), XR_SUCCESS);

  // Reading the PNG top-down, row 4 should be red and row 44 blue: red was drawn at OpenGL rows 24
  // and above, so the capture must turn the rows over.
  const Image left = LoadPng(dir_.File("left.png"));
  ASSERT_EQ(left.width, 64);
  ASSERT_EQ(left.height, 48);
  const uint8_t* topLeft = left.At(4, 4);
  const uint8_t* bottomLeft = left.At(4, 44);
  const uint8_t* right = left.At(60, 4);
  EXPECT_EQ((std::vector<int>{topLeft[0], topLeft[1], topLeft[2], topLeft[3]}),
            (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ((std::vector<int>{bottomLeft[0], bottomLeft[1], bottomLeft[2]}),
            (std::vector<int>{0, 0, 255}));
  EXPECT_EQ((std::vector<int>{right[0], right[1], right[2]}), (std::vector<int>{0, 255, 0}));
  const Image rightEye = LoadPng(dir_.File("right.png"));
  // The capture has the width of the rect, 32, and its column 2 is image column 34, which is
  // green.
  ASSERT_EQ(rightEye.width, 32);
  EXPECT_EQ(rightEye.At(2, 2)[1], 255);
  EXPECT_EQ(rightEye.At(2, 2)[0], 0);
}

// Both eyes in one array swapchain, one layer each, as a projection layer names them with
// imageArrayIndex; the captures read each eye's layer.
TEST_F(XrClient, ArraySwapchainsGiveEachEyeItsLayer) {
  CreateInstance("at 1\ncapture left " + dir_.File("left.png") + "\ncapture right " +
                 dir_.File("right.png") + "\n");
  CreateSession();
  const XrSpace stage = ReferenceSpace(XR_REFERENCE_SPACE_TYPE_STAGE);
  XrSwapchainCreateInfo info{XR_TYPE_SWAPCHAIN_CREATE_INFO};
  info.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT;
  info.format = GL_RGBA8;
  info.sampleCount = info.faceCount = info.mipCount = 1;
  // Two layers, one for each eye, in a single image.
  info.arraySize = 2;
  info.width = 64;
  info.height = 48;
  XrSwapchain swapchain = XR_NULL_HANDLE;
  ASSERT_EQ(xrCreateSwapchain(session_, &info, &swapchain), XR_SUCCESS);
  Begin();
  XrFrameState state{XR_TYPE_FRAME_STATE};
  ASSERT_EQ(xrWaitFrame(session_, nullptr, &state), XR_SUCCESS);
  ASSERT_EQ(xrBeginFrame(session_, nullptr), XR_SUCCESS);
  const float colours[2][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  // RenderImage attaches layer 0. The draw reads back which texture is attached and then attaches
  // each layer in turn, clearing layer 0 red and layer 1 blue.
  RenderImage(swapchain, [&] {
    for (int layer = 0; layer < 2; ++layer) {
      GLint texture = 0;
      glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                            GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &texture);
      glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GLuint(texture), 0, layer);
      glClearColor(colours[layer][0], colours[layer][1], colours[layer][2], 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    }
  }, /*layered=*/true);
  XrCompositionLayerProjectionView views[2] = {{XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW},
                                               {XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW}};
  for (uint32_t eye = 0; eye < 2; ++eye) {
    views[eye].pose.orientation.w = 1.0f;
    views[eye].subImage.swapchain = swapchain;
    views[eye].subImage.imageRect.extent = {64, 48};
    views[eye].subImage.imageArrayIndex = eye;
  }
  XrCompositionLayerProjection layer{XR_TYPE_COMPOSITION_LAYER_PROJECTION};
  layer.space = stage;
  layer.viewCount = 2;
  layer.views = views;
  const XrCompositionLayerBaseHeader* layers[] = {
      reinterpret_cast<const XrCompositionLayerBaseHeader*>(&layer)};
  XrFrameEndInfo end{XR_TYPE_FRAME_END_INFO};
  end.displayTime = state.predictedDisplayTime;
  end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
  end.layerCount = 1;
  end.layers = layers;
  // The array has only layers 0 and 1, so index 2 is refused. The frame is then ended again with
  // index 1.
  views[1].subImage.imageArrayIndex = 2;
  EXPECT_EQ(xrEndFrame(session_, &end), XR_ERROR_VALIDATION_FAILURE) << "no third layer";
  views[1].subImage.imageArrayIndex = 1;
  ASSERT_EQ(xrEndFrame(session_, &end), XR_SUCCESS);
  const Image left = LoadPng(dir_.File("left.png")), right = LoadPng(dir_.File("right.png"));
  ASSERT_EQ(left.width, 64);
  ASSERT_EQ(right.width, 64);
  // Checks red and blue only: the left capture should be pure red and the right pure blue.
  EXPECT_EQ((std::vector<int>{left.At(10, 10)[0], left.At(10, 10)[2]}), (std::vector<int>{255, 0}));
  EXPECT_EQ((std::vector<int>{right.At(10, 10)[0], right.At(10, 10)[2]}),
            (std::vector<int>{0, 255}));
}

// Without a timeline, the runtime's window shows the submitted eyes side by side, each scaled to
// its half and upright (the top of the image at the top), from either kind of swapchain.
TEST_F(XrClient, CompanionWindowShowsBothEyesUpright) {
  CreateInstance();
  CreateSession();
  const XrSpace stage = ReferenceSpace(XR_REFERENCE_SPACE_TYPE_STAGE);
  // The left eye uses a plain swapchain and the right eye layer 1 of an array swapchain, so the
  // test covers both kinds. Layer 0 of the array swapchain is never drawn.
  const XrSwapchain left = Swapchain(GL_RGBA8, 64, 48);
  XrSwapchainCreateInfo info{XR_TYPE_SWAPCHAIN_CREATE_INFO};
  info.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT;
  info.format = GL_RGBA8;
  info.sampleCount = info.faceCount = info.mipCount = 1;
  info.arraySize = 2;
  info.width = 64;
  info.height = 48;
  XrSwapchain right = XR_NULL_HANDLE;
  ASSERT_EQ(xrCreateSwapchain(session_, &info, &right), XR_SUCCESS);
  XrCompositionLayerProjectionView views[2] = {{XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW},
                                               {XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW}};
  for (auto& v : views) {
    v.pose.orientation.w = 1.0f;
    v.subImage.imageRect.extent = {64, 48};
  }
  views[0].subImage.swapchain = left;
  views[1].subImage.swapchain = right;
  views[1].subImage.imageArrayIndex = 1;
  XrCompositionLayerProjection layer{XR_TYPE_COMPOSITION_LAYER_PROJECTION};
  layer.space = stage;
  layer.viewCount = 2;
  layer.views = views;
  const std::vector<const XrCompositionLayerBaseHeader*> layers = {
      reinterpret_cast<const XrCompositionLayerBaseHeader*>(&layer)};
  // Red over blue (OpenGL rows start at the bottom) on the left; green in the right's layer 1.
  const auto draw = [&](XrSwapchain swapchain, bool layered) {
    // The layered branch clears only layer 1, the one the right view names, to green.
    RenderImage(swapchain, [&] {
      if (layered) {
        GLint texture = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &texture);
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GLuint(texture), 0, 1);
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
      }
      // The left image gets blue in OpenGL rows 0 to 23 and red in rows 24 to 47. Shown upright,
      // that is red on top.
      glEnable(GL_SCISSOR_TEST);
      glScissor(0, 0, 64, 24);
      glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glScissor(0, 24, 64, 24);
      glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glDisable(GL_SCISSOR_TEST);
    }, layered);
  };
  Begin();
  // A connection of its own for reading the window. OpenDisplay retries while the server resets.
  Display* display = OpenDisplay();
  ASSERT_NE(display, nullptr);
  // The runtime's window is matched by its title and by this process's id in _NET_WM_PID.
  const Window window = CompanionWindow(display);
  ASSERT_NE(window, 0u) << "no loomwork-xr-sim window";
  // (x, y) in the window and the colour expected there: the left eye's top and bottom, the right.
  const std::pair<std::pair<int, int>, unsigned long> spots[] = {
      {{160, 60}, 0xff0000}, {{160, 300}, 0x0000ff}, {{480, 180}, 0x00ff00}};
  // Reads one pixel at each spot and compares its low 24 bits with the colour written as 0xRRGGBB.
  // If a read fails or a colour differs, it returns false so the loop tries another frame.
  const auto shown = [&] {
    for (const auto& [at, colour] : spots) {
      XImage* image = XGetImage(display, window, at.first, at.second, 1, 1, AllPlanes, ZPixmap);
      if (image == nullptr) return false;
      const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
      XDestroyImage(image);
      if (pixel != colour) return false;
    }
    return true;
  };
  // The window shows a picture every few frames; another program's window may cover it at one.
  bool seen = false;
  // Tries for up to 30 frames and stops at the first frame that shows every spot. Raising and
  // syncing before each frame keeps the window on top when it is read.
  for (int frame = 0; frame < 30 && !seen; ++frame) {
    XRaiseWindow(display, window);
    XSync(display, False);
    XrFrameState state{XR_TYPE_FRAME_STATE};
    ASSERT_EQ(xrWaitFrame(session_, nullptr, &state), XR_SUCCESS);
    ASSERT_EQ(xrBeginFrame(session_, nullptr), XR_SUCCESS);
    // Each frame acquires, draws and releases a new image in both swapchains, so the layer always
    // names released images.
    draw(left, false);
    draw(right, true);
    XrFrameEndInfo end{XR_TYPE_FRAME_END_INFO};
    end.displayTime = state.predictedDisplayTime;
    end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
    end.layerCount = 1;
    end.layers = layers.data();
    ASSERT_EQ(xrEndFrame(session_, &end), XR_SUCCESS);
    seen = shown();
  }
  XCloseDisplay(display);
  // Seen stays false only if none of the frames showed all three colours.
  EXPECT_TRUE(seen) << "the window never showed red over blue beside green";
}

}  // namespace
