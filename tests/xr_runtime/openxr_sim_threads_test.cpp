// The simulated headset's runtime used from several threads, as OpenXR allows: a frame loop
// pipelined over a waiting thread and a rendering thread.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <thread>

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

}  // namespace
