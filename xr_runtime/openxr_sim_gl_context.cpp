// The runtime's own OpenGL context, in the application's share group. XR_KHR_opengl_enable lets
// an application keep its context current on any thread, or on none, while it calls the swapchain
// functions; so the runtime never borrows the application's context: it makes its own current on
// the calling thread for the length of one call, then puts back whatever was current there.
#include <GL/glx.h>
#include <GL/glxext.h>

#include "base/log.h"
#include "xr_runtime/openxr_sim_internal.h"

namespace vr::xrsim {

struct RuntimeGl {
  Display* display = nullptr;  // the application's connection (Xlib locks it per call)
  GLXContext context = nullptr;
  GLXPbuffer pbuffer = 0;      // a drawable to be current on; never drawn into
};

void RuntimeGlDeleter::operator()(RuntimeGl* gl) const {
  if (gl == nullptr) return;
  if (gl->pbuffer != 0) glXDestroyPbuffer(gl->display, gl->pbuffer);
  if (gl->context != nullptr) glXDestroyContext(gl->display, gl->context);
  delete gl;
}

RuntimeGlPtr CreateRuntimeGl(Display* display, GLXContext shared) {
  int screen = 0;
  if (glXQueryContext(display, shared, GLX_SCREEN, &screen) != Success) {
    Log(LogLevel::Error, "OpenXR simulated headset: the application's GLX context is not usable");
    return nullptr;
  }
  const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                            None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
  const auto create = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
  if (configs == nullptr || count == 0 || create == nullptr) {
    if (configs != nullptr) XFree(configs);
    Log(LogLevel::Error, "OpenXR simulated headset: no GLX configuration for a context of its own");
    return nullptr;
  }
  const int version[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 4, GLX_CONTEXT_MINOR_VERSION_ARB, 5,
                         GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
  const int size[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
  RuntimeGlPtr gl(new RuntimeGl);
  gl->display = display;
  gl->context = create(display, configs[0], shared, glXIsDirect(display, shared), version);
  if (gl->context != nullptr) gl->pbuffer = glXCreatePbuffer(display, configs[0], size);
  XFree(configs);
  if (gl->context == nullptr || gl->pbuffer == 0) {
    Log(LogLevel::Error, "OpenXR simulated headset: cannot make an OpenGL 4.5 context that "
                         "shares the application's");
    return nullptr;
  }
  return gl;
}

RuntimeGlScope::RuntimeGlScope(const RuntimeGl* gl) {
  if (gl == nullptr) return;
  previousDisplay_ = glXGetCurrentDisplay();
  previousDraw_ = glXGetCurrentDrawable();
  previousRead_ = glXGetCurrentReadDrawable();
  previousContext_ = glXGetCurrentContext();
  display_ = gl->display;
  current_ = glXMakeContextCurrent(gl->display, gl->pbuffer, gl->pbuffer, gl->context) &&
             GlFunctionsLoaded();
  if (!current_) Log(LogLevel::Error, "OpenXR simulated headset: its OpenGL context is unusable");
}

RuntimeGlScope::~RuntimeGlScope() {
  if (display_ == nullptr) return;
  if (previousContext_ != nullptr) {
    glXMakeContextCurrent(previousDisplay_, previousDraw_, previousRead_, previousContext_);
  } else {
    glXMakeContextCurrent(display_, None, None, nullptr);
  }
}

}  // namespace vr::xrsim
