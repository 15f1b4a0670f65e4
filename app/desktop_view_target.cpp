/*
 * Keeps an off-screen colour and depth target for the desktop view, copies it into the window with
 * its rows reversed, and reads the window's back buffer into a top-down RGBA image or PNG. The
 * target must be built by Prepare before the static Bind can open its clearing pass; the frame
 * calls Bind with targetUserData pointing at the target. PresentToWindow then closes that pass and
 * blits. Release and a failed Prepare both leave every handle null and the size zero, so Bind and
 * PresentToWindow do nothing until a Prepare succeeds.
 */
#include "app/desktop_view_target.h"

#include <algorithm>
#include <vector>

#include <glad/gl.h>

#include "base/log.h"
#include "gfx/opengl_resources.h"
#include "gfx/png_file.h"

bool DesktopViewTarget::Prepare(Draw::DrawContext* context, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) {
    return false;
  }
  // A different context rebuilds every object even at the same size.
  if (framebuffer_ != nullptr && width == width_ && height == height_ && context == context_) {
    return true;
  }
  // Release also zeroes width_ and height_, which are set again only after every object exists, so
  // a failure leaves framebuffer_ null and the next call retries from scratch.
  Release();
  context_ = context;
  Draw::TextureDesc colourDesc;
  colourDesc.format = Draw::R8G8B8A8_UNORM;
  colourDesc.width = width;
  colourDesc.height = height;
  colour_ = context->CreateTexture(colourDesc);
  Draw::TextureDesc depthDesc = colourDesc;
  depthDesc.format = Draw::D24_S8;
  depth_ = context->CreateTexture(depthDesc);
  Draw::RenderPassDesc passDesc;
  // Both attachments clear when the pass begins; Bind supplies the colour, and depth and stencil
  // clear to the backend's defaults.
  passDesc.attachments = {{Draw::R8G8B8A8_UNORM, Draw::CLEAR}, {Draw::D24_S8, Draw::CLEAR}};
  pass_ = context->CreateRenderPass(passDesc);
  if (colour_ == nullptr || depth_ == nullptr || pass_ == nullptr) {
    Log(LogLevel::Error, "DesktopViewTarget: cannot create the %dx%d view target", width, height);
    Release();
    return false;
  }
  Draw::FramebufferDesc framebufferDesc;
  framebufferDesc.attachments = {{colour_, 0, 0}, {depth_, 0, 0}};
  framebufferDesc.width = width;
  framebufferDesc.height = height;
  framebufferDesc.renderPass = pass_;
  framebuffer_ = context->CreateFramebuffer(framebufferDesc);
  if (framebuffer_ == nullptr) {
    Log(LogLevel::Error, "DesktopViewTarget: cannot create the %dx%d framebuffer", width, height);
    Release();
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

void DesktopViewTarget::Bind(int /*view*/, const FrameInfo* info, const float clearColour[4]) {
  auto* target = static_cast<DesktopViewTarget*>(info->targetUserData);
  if (target == nullptr || target->framebuffer_ == nullptr) {
    return;
  }
  Draw::RenderPassBeginInfo begin;
  begin.framebuffer = target->framebuffer_;
  for (int i = 0; i < 4; ++i) begin.clearColor[i] = clearColour[i];
  target->context_->BeginRenderPass(target->pass_, begin);
  // Lets PresentToWindow end the pass exactly once; a frame that never bound skips EndRenderPass.
  target->passOpen_ = true;
}

void DesktopViewTarget::PresentToWindow() {
  if (framebuffer_ == nullptr) {
    return;
  }
  if (passOpen_) {
    context_->EndRenderPass();
    passOpen_ = false;
  }
  const GLuint source = static_cast<Draw::OpenGLFramebuffer*>(framebuffer_)->name;
  // Destination y swapped: the target's first row is the top of the image.
  glBlitNamedFramebuffer(source, 0, 0, 0, width_, height_, 0, height_, width_, 0,
                         GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // Leaves the window's own framebuffer bound for whatever draws or swaps next.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void DesktopViewTarget::Release() {
  delete framebuffer_;
  delete pass_;
  delete depth_;
  delete colour_;
  framebuffer_ = nullptr;
  pass_ = nullptr;
  depth_ = nullptr;
  colour_ = nullptr;
  width_ = height_ = 0;
  passOpen_ = false;
}

void ReadWindowImage(int32_t width, int32_t height, std::vector<uint8_t>* rgba) {
  // size_t before multiplying keeps large sizes from overflowing int: 1280 by 720 needs 3,686,400
  // bytes.
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL rows run bottom-up; the file's run top-down.
  rgba->resize(pixels.size());
  const size_t rowBytes = size_t(width) * 4;
  for (int32_t y = 0; y < height; ++y) {
    // Output row y takes GL row height-1-y: with height 720, row 0 comes from GL row 719.
    std::copy_n(pixels.data() + size_t(height - 1 - y) * rowBytes, rowBytes,
                rgba->data() + size_t(y) * rowBytes);
  }
  // Every fourth byte is alpha; forcing 255 makes the image opaque whatever alpha the back buffer
  // holds.
  for (size_t i = 3; i < rgba->size(); i += 4) (*rgba)[i] = 255;
}

bool WriteWindowImagePng(const char* path, int32_t width, int32_t height) {
  // Checked before reading, so a zero or negative size never reaches glReadPixels or the
  // allocation.
  if (path == nullptr || width <= 0 || height <= 0) {
    return false;
  }
  std::vector<uint8_t> image;
  ReadWindowImage(width, height, &image);
  if (!WritePngFile(path, image, width, height)) {
    Log(LogLevel::Error, "WriteWindowImagePng: cannot write %s", path);
    return false;
  }
  return true;
}
