// The simulated headset's runtime used from several threads, as OpenXR allows: a frame loop
// pipelined over a waiting thread and a rendering thread, and swapchains used wherever the
// application's OpenGL context is current.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <thread>

#include "tests/support/png_image.h"
#include "tests/xr_runtime/openxr_sim_client_fixture.h"

namespace {

using vr::xrsim::testing::XrClient;

// One thread waits for frames and hands them to another that begins and ends them. Each
// xrWaitFrame returns only once the frame before has been begun, so every call succeeds and no
// frame is begun twice.
TEST_F(XrClient, PipelinedFramesWaitForTheFrameBeforeToBegin) {
  CreateInstance("at 1000\nquit\n");  // a timeline: no companion window to drive
  CreateSession();
  Begin();
  constexpr int kFrames = 60;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<XrTime> waited;          // frames waited and not yet taken by the renderer
  std::vector<std::pair<char, int>> order;  // {'w', 3}: wait 3 returned; {'b', 3}: begin 3 called
  std::vector<XrResult> waitResults, beginResults, endResults;
  std::thread waiter([&] {
    for (int n = 0; n < kFrames; ++n) {
      XrFrameState state{XR_TYPE_FRAME_STATE};
      const XrResult r = xrWaitFrame(session_, nullptr, &state);
      std::lock_guard<std::mutex> lock(mutex);
      waitResults.push_back(r);
      order.push_back({'w', n});
      waited.push_back(state.predictedDisplayTime);
      changed.notify_all();
    }
  });
  for (int n = 0; n < kFrames; ++n) {
    XrTime displayTime = 0;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return !waited.empty(); });
      displayTime = waited.front();
      waited.pop_front();
    }
    {
      // Noted before the call: the next wait may return the moment the frame is begun.
      std::lock_guard<std::mutex> lock(mutex);
      order.push_back({'b', n});
    }
    beginResults.push_back(xrBeginFrame(session_, nullptr));
    XrFrameEndInfo end{XR_TYPE_FRAME_END_INFO};
    end.displayTime = displayTime;
    end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
    endResults.push_back(xrEndFrame(session_, &end));
  }
  waiter.join();
  EXPECT_EQ(waitResults, std::vector<XrResult>(kFrames, XR_SUCCESS));
  EXPECT_EQ(beginResults, std::vector<XrResult>(kFrames, XR_SUCCESS));
  EXPECT_EQ(endResults, std::vector<XrResult>(kFrames, XR_SUCCESS));
  for (int n = 1; n < kFrames; ++n) {
    const auto at = [&](char kind, int frame) {
      return std::find(order.begin(), order.end(), std::make_pair(kind, frame)) - order.begin();
    };
    EXPECT_LT(at('b', n - 1), at('w', n))
        << "wait " << n << " returned before frame " << n - 1 << " was begun";
  }
}

// A wait held back by a frame that is never begun ends when the session does.
TEST_F(XrClient, WaitHeldBackByAnUnbegunFrameEndsWithTheSession) {
  CreateInstance();
  CreateSession();
  Begin();
  XrFrameState state{XR_TYPE_FRAME_STATE};
  ASSERT_EQ(xrWaitFrame(session_, nullptr, &state), XR_SUCCESS);
  XrResult second = XR_SUCCESS;
  std::thread waiter([&] {
    XrFrameState next{XR_TYPE_FRAME_STATE};
    second = xrWaitFrame(session_, nullptr, &next);
  });
  ASSERT_EQ(xrRequestExitSession(session_), XR_SUCCESS);
  ASSERT_EQ(xrEndSession(session_), XR_SUCCESS);
  waiter.join();
  EXPECT_EQ(second, XR_ERROR_SESSION_NOT_RUNNING);
}

// XR_KHR_opengl_enable lets an application keep its context current on another thread, or on
// none, while it calls the swapchain functions: the runtime's OpenGL work does without it.
TEST_F(XrClient, SwapchainsWorkWhereverTheApplicationsContextIsCurrent) {
  CreateInstance("at 1\ncapture left " + dir_.File("bound.png") + "\nat 2\ncapture left " +
                 dir_.File("unbound.png") + "\n");
  CreateSession();
  const XrSpace stage = ReferenceSpace(XR_REFERENCE_SPACE_TYPE_STAGE);
  gl_.Unbind();  // current nowhere
  const XrSwapchain loose = Swapchain();
  ASSERT_NE(loose, XR_NULL_HANDLE);
  uint32_t index = 0;
  XrSwapchainImageWaitInfo wait{XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO};
  wait.timeout = XR_INFINITE_DURATION;
  EXPECT_EQ(xrAcquireSwapchainImage(loose, nullptr, &index), XR_SUCCESS);
  EXPECT_EQ(xrWaitSwapchainImage(loose, &wait), XR_SUCCESS);
  EXPECT_EQ(xrReleaseSwapchainImage(loose, nullptr), XR_SUCCESS);
  EXPECT_EQ(xrDestroySwapchain(loose), XR_SUCCESS);
  ASSERT_TRUE(gl_.Bind());
  XrSwapchain swapchain = XR_NULL_HANDLE;
  std::thread([&] { swapchain = Swapchain(); }).join();  // current on this thread only
  ASSERT_NE(swapchain, XR_NULL_HANDLE);

  Begin();
  XrCompositionLayerProjectionView views[2] = {{XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW},
                                               {XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW}};
  for (auto& v : views) {
    v.pose.orientation.w = 1.0f;
    v.subImage.swapchain = swapchain;
    v.subImage.imageRect.extent = {64, 48};
  }
  XrCompositionLayerProjection layer{XR_TYPE_COMPOSITION_LAYER_PROJECTION};
  layer.space = stage;
  layer.viewCount = 2;
  layer.views = views;
  const XrCompositionLayerBaseHeader* layers[] = {
      reinterpret_cast<const XrCompositionLayerBaseHeader*>(&layer)};
  const auto renderFrame = [&](float red, float green) {
    XrFrameState state{XR_TYPE_FRAME_STATE};
    EXPECT_EQ(xrWaitFrame(session_, nullptr, &state), XR_SUCCESS);
    EXPECT_EQ(xrBeginFrame(session_, nullptr), XR_SUCCESS);
    RenderImage(swapchain, [&] {
      glClearColor(red, green, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    });
    XrFrameEndInfo end{XR_TYPE_FRAME_END_INFO};
    end.displayTime = state.predictedDisplayTime;
    end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
    end.layerCount = 1;
    end.layers = layers;
    return end;
  };
  // Frame 1 ends where it was rendered, the context current; frame 2 is rendered here, then the
  // context is let go and the frame ends on another thread.
  XrFrameEndInfo end = renderFrame(1.0f, 0.0f);
  EXPECT_EQ(xrEndFrame(session_, &end), XR_SUCCESS);
  end = renderFrame(0.0f, 1.0f);
  gl_.Unbind();
  XrResult ended = XR_ERROR_RUNTIME_FAILURE;
  std::thread([&] { ended = xrEndFrame(session_, &end); }).join();
  EXPECT_EQ(ended, XR_SUCCESS);
  std::thread([&] { EXPECT_EQ(xrDestroySwapchain(swapchain), XR_SUCCESS); }).join();

  const std::pair<const char*, std::vector<int>> captures[] = {{"bound.png", {255, 0, 0}},
                                                               {"unbound.png", {0, 255, 0}}};
  for (const auto& [name, expected] : captures) {
    const Image image = LoadPng(dir_.File(name));
    ASSERT_EQ(image.width, 64) << name;
    const uint8_t* p = image.At(32, 24);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), expected) << name;
  }
  ASSERT_TRUE(gl_.Bind());
}

}  // namespace
