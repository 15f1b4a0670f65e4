/*
 * Picks a colour format the runtime offers, makes one OpenGL swapchain per eye at the given size,
 * and copies the host's eye textures into those swapchains every frame. Create enumerates the
 * formats, chooses one, then creates each eye's swapchain and records its GL texture names; any
 * failure tears down whatever was already made. CopyIn keeps each eye's acquire state across
 * calls, so a wait that timed out resumes on the same image next frame. It blits through a pair of
 * framebuffers that are created on the first copy and freed by Destroy.
 */
#include "vr/openxr/openxr_eye_swapchains.h"

#include <glad/gl.h>

#define XR_USE_GRAPHICS_API_OPENGL
#include <openxr/openxr_platform.h>

#include <algorithm>

#include "base/log.h"
#include "vr/openxr/openxr_calls.h"

namespace vr::openxr {

// Example: offered {GL_RGBA8, GL_SRGB8_ALPHA8} gives GL_SRGB8_ALPHA8 with no mismatch, because
// sRGB is checked first whatever the list order; {GL_RGBA8} alone gives GL_RGBA8 with the flag
// set.
int64_t ChooseSwapchainFormat(const std::vector<int64_t>& offered, bool* gammaMismatch) {
  *gammaMismatch = false;
  const auto has = [&](int64_t format) {
    return std::find(offered.begin(), offered.end(), format) != offered.end();
  };
  if (has(GL_SRGB8_ALPHA8)) return GL_SRGB8_ALPHA8;
  if (has(GL_RGBA8)) {
    *gammaMismatch = true;
    return GL_RGBA8;
  }
  return 0;
}

bool EyeSwapchains::Create(XrInstance instance, XrSession session, uint32_t width,
                           uint32_t height) {
  instance_ = instance;
  // Two-call enumeration: the first call only reports how many formats there are, and the second
  // fills a vector of that size.
  uint32_t count = 0;
  if (!Succeeded(instance, xrEnumerateSwapchainFormats(session, 0, &count, nullptr),
                 "xrEnumerateSwapchainFormats")) {
    return false;
  }
  std::vector<int64_t> formats(count);
  if (!Succeeded(instance, xrEnumerateSwapchainFormats(session, count, &count, formats.data()),
                 "xrEnumerateSwapchainFormats")) {
    return false;
  }
  // The second call may report fewer formats than the first, so the vector is trimmed to what was
  // actually written.
  formats.resize(count);
  bool gammaMismatch = false;
  const int64_t format = ChooseSwapchainFormat(formats, &gammaMismatch);
  if (format == 0) {
    Log(LogLevel::Error,
        "OpenXR: the runtime offers neither GL_SRGB8_ALPHA8 nor GL_RGBA8 swapchains (%u formats)",
        count);
    return false;
  }
  if (gammaMismatch) {
    Log(LogLevel::Warning,
        "OpenXR: no sRGB swapchain format offered; using GL_RGBA8, colours may look too bright");
  }
  // Both eyes get identical single-sample, single-layer, single-mip colour-attachment swapchains,
  // so one width and height describes both.
  for (Eye& eye : eyes_) {
    XrSwapchainCreateInfo info{XR_TYPE_SWAPCHAIN_CREATE_INFO};
    info.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT;
    info.format = format;
    info.sampleCount = 1;
    info.width = width;
    info.height = height;
    info.faceCount = 1;
    info.arraySize = 1;
    info.mipCount = 1;
    if (!Succeeded(instance, xrCreateSwapchain(session, &info, &eye.swapchain),
                   "xrCreateSwapchain")) {
      // Destroy also removes the other eye's swapchain if it was already made, so a half-built
      // pair never remains.
      Destroy();
      return false;
    }
    uint32_t imageCount = 0;
    XrResult result = xrEnumerateSwapchainImages(eye.swapchain, 0, &imageCount, nullptr);
    // Each entry carries the OpenGL image type so the runtime fills in GL texture names. If the
    // count call failed, the vector is empty and the check below rejects it.
    std::vector<XrSwapchainImageOpenGLKHR> images(imageCount,
                                                  {XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR});
    if (XR_SUCCEEDED(result)) {
      result = xrEnumerateSwapchainImages(
          eye.swapchain, imageCount, &imageCount,
          reinterpret_cast<XrSwapchainImageBaseHeader*>(images.data()));
    }
    // Zero images counts as failure, because CopyIn indexes into this list.
    if (!Succeeded(instance, result, "xrEnumerateSwapchainImages") || imageCount == 0) {
      Destroy();
      return false;
    }
    for (uint32_t i = 0; i < imageCount; ++i) eye.images.push_back(images[i].image);
  }
  // The size is stored only once both eyes succeeded; CopyIn blits exactly this rectangle.
  width_ = width;
  height_ = height;
  return true;
}

void EyeSwapchains::Destroy() {
  // Framebuffers are always created as a pair, so checking the first one is enough.
  if (framebuffers_[0] != 0) glDeleteFramebuffers(2, framebuffers_);
  framebuffers_[0] = framebuffers_[1] = 0;
  for (Eye& eye : eyes_) {
    if (eye.swapchain != XR_NULL_HANDLE) xrDestroySwapchain(eye.swapchain);
    // Resetting the whole Eye clears the image list and the acquired flag, so a later Create
    // starts from nothing.
    eye = Eye{};
  }
}

bool EyeSwapchains::CopyIn(int eye, uint32_t texture) {
  // The & 1 maps any eye number to 0 or 1.
  Eye& target = eyes_[eye & 1];
  if (target.swapchain == XR_NULL_HANDLE) return false;
  // When the previous wait timed out, the image is still held, so no new acquire is made and the
  // same index is waited on again.
  if (!target.acquired) {
    XrSwapchainImageAcquireInfo acquire{XR_TYPE_SWAPCHAIN_IMAGE_ACQUIRE_INFO};
    if (!Succeeded(instance_,
                   xrAcquireSwapchainImage(target.swapchain, &acquire, &target.index),
                   "xrAcquireSwapchainImage")) {
      return false;
    }
    target.acquired = true;
  }
  XrSwapchainImageWaitInfo wait{XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO};
  wait.timeout = 100000000;  // 100 ms: a runtime holding an image longer has stalled
  const XrResult waited = xrWaitSwapchainImage(target.swapchain, &wait);
  if (waited != XR_SUCCESS) {
    // The image stays acquired (it cannot be released unwaited): the next frame waits on the
    // same one again, as the runtime expects, and this eye is not written meanwhile.
    Log(waited == XR_TIMEOUT_EXPIRED ? LogLevel::Info : LogLevel::Warning,
        "OpenXR: xrWaitSwapchainImage: %s", ResultName(instance_, waited));
    return false;
  }
  // The acquired flag is cleared only after a successful wait. The release below then follows
  // whether or not a copy happened.
  target.acquired = false;
  const uint32_t index = target.index;
  // An index the runtime returned beyond the recorded images skips the blit, but the image is
  // still released and CopyIn returns false.
  const bool copy = index < target.images.size();
  if (copy) {
    // The host's eye images have their top row first; OpenGL swapchain images their bottom row.
    if (framebuffers_[0] == 0) glCreateFramebuffers(2, framebuffers_);
    glNamedFramebufferTexture(framebuffers_[0], GL_COLOR_ATTACHMENT0, texture, 0);
    glNamedFramebufferTexture(framebuffers_[1], GL_COLOR_ATTACHMENT0, target.images[index], 0);
    // Bytes go across as they are: the images are gamma-encoded already.
    const GLboolean srgbWrites = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_FRAMEBUFFER_SRGB);
    const GLint w = GLint(width_), h = GLint(height_);
    // The destination rows run from h down to 0, which flips the image vertically: with h = 1000,
    // source row 0 lands in destination row 999.
    glBlitNamedFramebuffer(framebuffers_[0], framebuffers_[1], 0, 0, w, h, 0, h, w, 0,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The caller's sRGB-write setting is restored so later drawing is unaffected.
    if (srgbWrites) glEnable(GL_FRAMEBUFFER_SRGB);
  }
  XrSwapchainImageReleaseInfo release{XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO};
  if (!Succeeded(instance_, xrReleaseSwapchainImage(target.swapchain, &release),
                 "xrReleaseSwapchainImage")) {
    return false;
  }
  // A failed release returns false even when the blit ran.
  return copy;
}

}  // namespace vr::openxr
