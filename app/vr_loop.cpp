/*
 * Runs the headset frame loop. It brings up the companion window's GL context, then the OpenVR
 * host, retrying a few times. Each frame polls input, passes it through the application's key and
 * control handlers, renders through the host, reports the companion view and presents it. The
 * shared quit flag ends the loop.
 */
#include "app/vr_loop.h"

#include <memory>

#include "app/controls.h"
#include "base/log.h"
#include "base/timing.h"
#include "gfx/opengl_context.h"
#include "vr/openvr_app_host.h"

namespace {

// A runtime that is still starting often answers after a moment: the first failures are retried
// without bothering the user.
constexpr int kRetries = 3;
constexpr uint32_t kRetryDelayMs = 800;

}  // namespace

VRLoopEnd RunVRLoop(Application* application, Draw::OpenGLContext* context, AudioStreamer* audio,
                    Controls* controls, std::atomic<bool>* quit, DisplayMode displayMode) {
  if (!context->Init()) {
    Log(LogLevel::Error, "No OpenGL context for the VR companion window; VR cannot start");
    context->Shutdown();
    return VRLoopEnd::NoContext;
  }

  std::unique_ptr<OpenVRAppHost> host;
  int attempts = 0;
  for (;;) {
    // A new host is built for every attempt; a failed one is released before the pause.
    host = std::make_unique<OpenVRAppHost>(context, audio, application);
    if (host->Init(displayMode == DisplayMode::MonoView)) {
      break;
    }
    host.reset();
    // Failures one to three sleep 800 ms and retry; the fourth makes attempts 4 > kRetries, so
    // four tries in all, unless quit is set first.
    if (++attempts > kRetries || quit->load(std::memory_order_relaxed)) {
      context->Shutdown();
      return VRLoopEnd::NoHeadset;
    }
    SleepMs(kRetryDelayMs);
  }

  while (!quit->load(std::memory_order_relaxed)) {
    controls->Update();
    bool vrInput = false;
    host->PollInput(controls, &vrInput);
    application->ProcessSystemKeys(controls, &vrInput);
    application->ProcessControls(controls, &vrInput);
    context->BeginFrame();
    host->RenderFrame();
    application->CompanionViewDrawn(context->GetBackbufferWidth(), context->GetBackbufferHeight());
    const bool presented = context->Present();
    // Setting the flag instead of breaking lets host->EndFrame still run for this frame.
    if (!presented || application->WantsQuit()) {
      quit->store(true, std::memory_order_relaxed);
    }
    host->EndFrame();
  }

  // The host goes down before the context it draws with.
  host->Shutdown();
  context->Shutdown();
  host.reset();
  return VRLoopEnd::Ran;
}
