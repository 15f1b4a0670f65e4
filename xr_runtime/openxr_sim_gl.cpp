// The few OpenGL calls the OpenXR simulated headset makes. Nothing here assumes the application
// loaded OpenGL in any particular way: entry points come from glXGetProcAddressARB, once per
// process. Apart from the fence after an application's rendering, every call runs in the
// runtime's own context, whose state nothing else touches.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <mutex>

#include "base/log.h"
#include "xr_runtime/openxr_sim_internal.h"

namespace vr::xrsim {
namespace {

// Two seconds; when it passes WaitForFence only logs, and the read goes ahead anyway.
constexpr GLuint64 kFenceTimeoutNs = 2000000000;  // a released image is complete long before

// Entry points shared by every function here; complete is true only when every pointer came back
// non-null.
struct GlFunctions {
  PFNGLGENTEXTURESEXTPROC genTextures = nullptr;
  PFNGLDELETETEXTURESEXTPROC deleteTextures = nullptr;
  void(APIENTRY* bindTexture)(GLenum, GLuint) = nullptr;
  GLenum(APIENTRY* getError)() = nullptr;
  void(APIENTRY* pixelStorei)(GLenum, GLint) = nullptr;
  void(APIENTRY* texParameteri)(GLenum, GLenum, GLint) = nullptr;
  void(APIENTRY* flush)() = nullptr;
  PFNGLTEXSTORAGE2DPROC texStorage2D = nullptr;
  PFNGLTEXSTORAGE3DPROC texStorage3D = nullptr;
  PFNGLGETTEXTURESUBIMAGEPROC getTextureSubImage = nullptr;
  PFNGLFENCESYNCPROC fenceSync = nullptr;
  PFNGLCLIENTWAITSYNCPROC clientWaitSync = nullptr;
  PFNGLDELETESYNCPROC deleteSync = nullptr;
  PFNGLCREATETEXTURESPROC createTextures = nullptr;
  PFNGLTEXTURESTORAGE2DPROC textureStorage2D = nullptr;
  PFNGLCREATEFRAMEBUFFERSPROC createFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
  PFNGLNAMEDFRAMEBUFFERTEXTUREPROC namedFramebufferTexture = nullptr;
  PFNGLNAMEDFRAMEBUFFERTEXTURELAYERPROC namedFramebufferTextureLayer = nullptr;
  PFNGLBLITNAMEDFRAMEBUFFERPROC blitNamedFramebuffer = nullptr;
  bool complete = false;
};

// Stores the looked-up pointer in *f and clears *complete when it is null; once false, *complete
// stays false, yet every later entry is still looked up.
template <typename F>
void Load(F* f, const char* name, bool* complete) {
  *f = reinterpret_cast<F>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
  *complete = *complete && *f != nullptr;
}

// Fills the table on the first call only, under std::call_once, so concurrent first callers wait
// for one load. Every caller afterwards gets the same table, even an incomplete one, so callers
// must check complete: FenceApplicationWork does, and RuntimeGlScope does through
// GlFunctionsLoaded.
const GlFunctions& Gl() {
  static GlFunctions gl;
  static std::once_flag once;
  std::call_once(once, [] {
    bool complete = true;
    Load(&gl.genTextures, "glGenTextures", &complete);
    Load(&gl.deleteTextures, "glDeleteTextures", &complete);
    Load(&gl.bindTexture, "glBindTexture", &complete);
    Load(&gl.getError, "glGetError", &complete);
    Load(&gl.pixelStorei, "glPixelStorei", &complete);
    Load(&gl.texParameteri, "glTexParameteri", &complete);
    Load(&gl.flush, "glFlush", &complete);
    Load(&gl.texStorage2D, "glTexStorage2D", &complete);
    Load(&gl.texStorage3D, "glTexStorage3D", &complete);
    Load(&gl.getTextureSubImage, "glGetTextureSubImage", &complete);
    Load(&gl.fenceSync, "glFenceSync", &complete);
    Load(&gl.clientWaitSync, "glClientWaitSync", &complete);
    Load(&gl.deleteSync, "glDeleteSync", &complete);
    Load(&gl.createTextures, "glCreateTextures", &complete);
    Load(&gl.textureStorage2D, "glTextureStorage2D", &complete);
    Load(&gl.createFramebuffers, "glCreateFramebuffers", &complete);
    Load(&gl.deleteFramebuffers, "glDeleteFramebuffers", &complete);
    Load(&gl.namedFramebufferTexture, "glNamedFramebufferTexture", &complete);
    Load(&gl.namedFramebufferTextureLayer, "glNamedFramebufferTextureLayer", &complete);
    Load(&gl.blitNamedFramebuffer, "glBlitNamedFramebuffer", &complete);
    gl.complete = complete;
    // Logged once per process, since the lambda runs once.
    if (!complete) Log(LogLevel::Error, "OpenXR simulated headset: OpenGL 4.5 is missing");
  });
  return gl;
}

// Clears errors left by earlier calls so that the getError after an operation reports only that
// operation's errors; capped at 64 reads so a context that keeps returning an error cannot hold
// the loop forever.
void DrainErrors(const GlFunctions& gl) {
  for (int i = 0; i < 64 && gl.getError() != GL_NO_ERROR; ++i) {
  }
}

// A null fence is skipped and the read goes on without waiting. Flags are 0 because
// FenceApplicationWork has already flushed the application's context.
void WaitForFence(const GlFunctions& gl, void* fence) {
  if (fence != nullptr &&
      gl.clientWaitSync(static_cast<GLsync>(fence), 0, kFenceTimeoutNs) == GL_TIMEOUT_EXPIRED) {
    Log(LogLevel::Warning, "OpenXR simulated headset: the application's rendering did not "
                           "finish in time");
  }
}

}  // namespace

bool GlFunctionsLoaded() { return Gl().complete; }

// *textures must already hold one entry per wanted image, since glGenTextures fills exactly
// textures->size() names. Each gets immutable storage of mipCount levels, as a 2D array texture
// when arraySize > 1; the single error check covers every call since the drain, and a failure
// deletes all the names.
bool CreateTextures(int64_t format, uint32_t width, uint32_t height, uint32_t mipCount,
                    uint32_t arraySize, std::vector<uint32_t>* textures) {
  const GlFunctions& gl = Gl();
  DrainErrors(gl);
  const GLenum target = arraySize > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
  gl.genTextures(GLsizei(textures->size()), textures->data());
  for (uint32_t texture : *textures) {
    gl.bindTexture(target, texture);
    if (arraySize > 1) {
      gl.texStorage3D(target, GLsizei(mipCount), GLenum(format), GLsizei(width), GLsizei(height),
                      GLsizei(arraySize));
    } else {
      gl.texStorage2D(target, GLsizei(mipCount), GLenum(format), GLsizei(width), GLsizei(height));
    }
    // Linear filters without mipmaps: the default minifying filter samples mipmaps, which would
    // leave a one-level texture incomplete for sampling.
    gl.texParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.texParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
  // Keeps the runtime's context from holding a texture binding between calls.
  gl.bindTexture(target, 0);
  const GLenum error = gl.getError();
  if (error != GL_NO_ERROR) {
    Log(LogLevel::Error, "xrCreateSwapchain: OpenGL error 0x%04x making %ux%u images (%u layers)",
        error, width, height, arraySize);
    gl.deleteTextures(GLsizei(textures->size()), textures->data());
    return false;
  }
  // The application's context uses these names next: they must exist for it by then.
  gl.flush();
  return true;
}

void DeleteTextures(const std::vector<uint32_t>& textures) {
  Gl().deleteTextures(GLsizei(textures.size()), textures.data());
}

// Deletes each non-null fence and nulls every slot, so a second call, or FenceApplicationWork on
// the same slot, finds nothing to delete twice.
void DeleteFences(std::vector<void*>* fences) {
  for (void*& fence : *fences) {
    if (fence != nullptr) Gl().deleteSync(static_cast<GLsync>(fence));
    fence = nullptr;
  }
}

void FenceApplicationWork(void** fence) {
  const GlFunctions& gl = Gl();
  // Leaves *fence as it was when entry points are missing, since fenceSync would be null.
  if (!gl.complete) return;
  // Only the latest release of an image needs waiting for, so the previous fence is deleted before
  // being replaced.
  if (*fence != nullptr) gl.deleteSync(static_cast<GLsync>(*fence));
  *fence = gl.fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  gl.flush();  // a fence only passes once its context's commands reach the renderer
}

bool ReadTextureRect(uint32_t texture, uint32_t layer, const XrRect2Di& rect, void* fence,
                     std::vector<uint8_t>* pixels) {
  const GlFunctions& gl = Gl();
  // Drained before the wait and the read, so the check below sees only the read's error.
  DrainErrors(gl);
  WaitForFence(gl, fence);
  const int width = rect.extent.width, height = rect.extent.height;
  // Four bytes per RGBA8 pixel: a 100x50 rectangle gives 400-byte rows and a 20000-byte buffer.
  const size_t rowBytes = size_t(width) * 4;
  std::vector<uint8_t> bottomUp(rowBytes * size_t(height));
  // Rows packed with no padding, so row r starts at r * rowBytes, as the flip below assumes.
  gl.pixelStorei(GL_PACK_ALIGNMENT, 1);
  // zoffset is the layer and depth 1 reads one layer, so for a plain 2D texture layer has to be 0.
  // The buffer size lets OpenGL refuse, with an error, a read that would not fit rather than write
  // past it.
  gl.getTextureSubImage(texture, 0, rect.offset.x, rect.offset.y, GLint(layer), width, height, 1,
                        GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(bottomUp.size()), bottomUp.data());
  const GLenum error = gl.getError();
  if (error != GL_NO_ERROR) {
    Log(LogLevel::Error, "Eye capture: reading texture %u failed (GL error 0x%04x)", texture,
        error);
    return false;
  }
  pixels->resize(bottomUp.size());
  // Flips vertically: with height 50, output row 0 is bottomUp row 49 and output row 49 is
  // bottomUp row 0.
  for (int row = 0; row < height; ++row) {
    std::copy_n(bottomUp.data() + size_t(height - 1 - row) * rowBytes, rowBytes,
                pixels->data() + size_t(row) * rowBytes);
  }
  return true;
}

bool ReadTextureScaled(uint32_t texture, uint32_t layer, bool array, const XrRect2Di& rect,
                       void* fence, int width, int height, std::vector<uint8_t>* pixels) {
  const GlFunctions& gl = Gl();
  DrainErrors(gl);
  WaitForFence(gl, fence);
  // A temporary width x height RGBA8 texture plus a source and a destination framebuffer, all
  // deleted before returning.
  GLuint small = 0, framebuffers[2] = {0, 0};
  gl.createTextures(GL_TEXTURE_2D, 1, &small);
  gl.textureStorage2D(small, 1, GL_RGBA8, width, height);
  gl.createFramebuffers(2, framebuffers);
  // An array texture is attached one layer at a time, a plain one as a whole, both at level 0.
  if (array) {
    gl.namedFramebufferTextureLayer(framebuffers[0], GL_COLOR_ATTACHMENT0, texture, 0,
                                    GLint(layer));
  } else {
    gl.namedFramebufferTexture(framebuffers[0], GL_COLOR_ATTACHMENT0, texture, 0);
  }
  gl.namedFramebufferTexture(framebuffers[1], GL_COLOR_ATTACHMENT0, small, 0);
  // Upside down, so that the rows come out top row first.
  gl.blitNamedFramebuffer(framebuffers[0], framebuffers[1], rect.offset.x, rect.offset.y,
                          rect.offset.x + rect.extent.width, rect.offset.y + rect.extent.height,
                          0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  // No CPU flip here: the blit already wrote the rows top first.
  pixels->resize(size_t(width) * size_t(height) * 4);
  gl.pixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.getTextureSubImage(small, 0, 0, 0, 0, width, height, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                        GLsizei(pixels->size()), pixels->data());
  gl.deleteFramebuffers(2, framebuffers);
  gl.deleteTextures(1, &small);
  // One check for every call since the drain, made after the temporaries are deleted so that they
  // are gone on either outcome.
  const GLenum error = gl.getError();
  if (error != GL_NO_ERROR) {
    Log(LogLevel::Error, "OpenXR simulated headset: scaling texture %u down failed "
                         "(GL error 0x%04x)", texture, error);
    return false;
  }
  return true;
}

}  // namespace vr::xrsim
