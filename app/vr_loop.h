#pragma once
// The frame loop of the headset display modes: brings up the VR host (retrying quietly while a
// runtime may still be starting) and drives input, the application's frame, the companion window
// and the wait for the next poses.
#include <atomic>

#include "application/application.h"

class AudioStreamer;
class Controls;
namespace Draw {
class OpenGLContext;
}

enum class VRLoopEnd {
  Ran,        // VR started; the loop ran until quit
  NoHeadset,  // no runtime answered, first try and retries; the application was not started
  NoContext,  // no OpenGL context for the companion window
};

// Runs on the application thread until quit is set. The application's Init runs once, inside
// the host's start-up; its Shutdown when the loop ends. Without a headset the GL context is shut
// down again, so another loop can make its own.
VRLoopEnd RunVRLoop(Application* application, Draw::OpenGLContext* context, AudioStreamer* audio,
                    Controls* controls, std::atomic<bool>* quit, DisplayMode displayMode);
