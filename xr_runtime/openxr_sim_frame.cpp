// Frames of the OpenXR simulated headset: swapchains of the application's OpenGL textures, the
// wait/begin/end loop with its pacing and eye captures, and the views.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

#include "base/log.h"
#include "sim_headset/sim_devices.h"
#include "sim_headset/sim_eye_png.h"
#include "xr_runtime/openxr_sim_internal.h"

namespace vr::xrsim {
namespace {

// EnumerateSwapchainFormats reports these in this order, and CreateSwapchain accepts only formats
// in this array.
constexpr int64_t kFormats[] = {0x8C43 /* GL_SRGB8_ALPHA8 */, GL_RGBA8};
constexpr uint32_t kMaxArraySize = 256;  // the layers every OpenGL 4.5 driver offers at least

const char* EyeName(int eye) { return eye == 1 ? "right" : "left"; }

// ------------------------------------------------------------------ swapchains

XrResult XRAPI_CALL EnumerateSwapchainFormats(XrSession handle, uint32_t capacity,
                                              uint32_t* countOutput, int64_t* formats) {
  // Every entry point holds the global runtime lock for its whole body, except WaitFrame, which
  // drops it while blocking.
  std::lock_guard<std::mutex> lock(Lock());
  const Session* session = Get<Session>(handle, Kind::Session);
  if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (session->instance->faults.noRgbaFormats) {
    static constexpr int64_t kHalfFloat[] = {0x881A /* GL_RGBA16F */};
    return EnumerateInto(kHalfFloat, 1, capacity, countOutput, formats);
  }
  return EnumerateInto(kFormats, 2, capacity, countOutput, formats);
}

XrResult XRAPI_CALL CreateSwapchain(XrSession handle, const XrSwapchainCreateInfo* info,
                                    XrSwapchain* out) {
  std::lock_guard<std::mutex> lock(Lock());
  Session* session = Get<Session>(handle, Kind::Session);
  if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || out == nullptr || info->type != XR_TYPE_SWAPCHAIN_CREATE_INFO) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  if (info->createFlags & XR_SWAPCHAIN_CREATE_PROTECTED_CONTENT_BIT) {
    return XR_ERROR_FEATURE_UNSUPPORTED;
  }
  // The format check uses kFormats even when the noRgbaFormats fault changes what is enumerated.
  if (std::find(std::begin(kFormats), std::end(kFormats), info->format) == std::end(kFormats)) {
    return XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED;
  }
  // Zero or oversized dimensions and zero counts are invalid input, checked before the
  // unsupported-feature checks below.
  if (info->width == 0 || info->height == 0 || info->width > kMaxImageSide ||
      info->height > kMaxImageSide || info->sampleCount == 0 || info->faceCount == 0 ||
      info->arraySize == 0 || info->mipCount == 0) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  uint32_t maxMips = 1;
  // maxMips is the full mip chain of the larger side. For 1000x600, side runs 1000, 500, 250, 125,
  // 62, 31, 15, 7, 3, 1, giving nine increments and a limit of 10.
  for (uint32_t side = std::max(info->width, info->height); side > 1; side /= 2) ++maxMips;
  if (info->mipCount > maxMips) return XR_ERROR_VALIDATION_FAILURE;
  if (info->sampleCount != 1 || info->faceCount != 1 || info->arraySize > kMaxArraySize) {
    return XR_ERROR_FEATURE_UNSUPPORTED;  // single-sample 2D images, or arrays of them, only
  }
  auto swapchain = std::make_unique<Swapchain>();
  swapchain->session = session;
  swapchain->format = info->format;
  swapchain->width = info->width;
  swapchain->height = info->height;
  swapchain->arraySize = info->arraySize;
  swapchain->isStatic = (info->createFlags & XR_SWAPCHAIN_CREATE_STATIC_IMAGE_BIT) != 0;
  // A static swapchain has a single image, and AcquireSwapchainImage lets it be acquired only once
  // in its life.
  const uint32_t count = swapchain->isStatic ? 1 : kSwapchainImageCount;
  swapchain->textures.resize(count);
  // Each image slot starts with no fence; ReleaseSwapchainImage fills the slot when it fences
  // application work.
  swapchain->fences.resize(count, nullptr);
  // Textures are created in the runtime's own GL context. On failure the unique_ptr frees the
  // Swapchain and nothing is registered.
  const RuntimeGlScope gl(session->gl.get());
  if (!gl.Ok() || !CreateTextures(info->format, info->width, info->height, info->mipCount,
                                  info->arraySize, &swapchain->textures)) {
    return XR_ERROR_RUNTIME_FAILURE;
  }
  // Register takes ownership and its id becomes the handle. The session keeps the id so the
  // swapchain can be found from the session.
  const uint64_t id = Register(std::move(swapchain));
  session->swapchains.push_back(id);
  *out = ToHandle<XrSwapchain>(id);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL DestroySwapchain(XrSwapchain handle) {
  std::lock_guard<std::mutex> lock(Lock());
  Swapchain* swapchain = Get<Swapchain>(handle, Kind::Swapchain);
  if (swapchain == nullptr) return XR_ERROR_HANDLE_INVALID;
  DestroySwapchainObject(swapchain);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL EnumerateSwapchainImages(XrSwapchain handle, uint32_t capacity,
                                             uint32_t* countOutput,
                                             XrSwapchainImageBaseHeader* images) {
  std::lock_guard<std::mutex> lock(Lock());
  const Swapchain* swapchain = Get<Swapchain>(handle, Kind::Swapchain);
  if (swapchain == nullptr) return XR_ERROR_HANDLE_INVALID;
  // Two-call idiom: capacity 0 only reports the count, and a nonzero capacity needs an array.
  if (countOutput == nullptr || (capacity > 0 && images == nullptr)) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  const uint32_t count = uint32_t(swapchain->textures.size());
  *countOutput = count;
  if (capacity == 0) return XR_SUCCESS;
  if (capacity < count) return XR_ERROR_SIZE_INSUFFICIENT;
  // The array is read as OpenGL image structs. Every element's type is checked before any image is
  // written, so a bad element leaves the array unchanged.
  auto* gl = reinterpret_cast<XrSwapchainImageOpenGLKHR*>(images);
  for (uint32_t i = 0; i < count; ++i) {
    if (gl[i].type != XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR) return XR_ERROR_VALIDATION_FAILURE;
  }
  for (uint32_t i = 0; i < count; ++i) gl[i].image = swapchain->textures[i];
  return XR_SUCCESS;
}

XrResult XRAPI_CALL AcquireSwapchainImage(XrSwapchain handle,
                                          const XrSwapchainImageAcquireInfo* info,
                                          uint32_t* index) {
  std::lock_guard<std::mutex> lock(Lock());
  Swapchain* swapchain = Get<Swapchain>(handle, Kind::Swapchain);
  if (swapchain == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (index == nullptr || (info != nullptr && info->type != XR_TYPE_SWAPCHAIN_IMAGE_ACQUIRE_INFO)) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  // staticAcquires counts every acquire, but only static swapchains are limited by it.
  if (swapchain->isStatic && swapchain->staticAcquires > 0) return XR_ERROR_CALL_ORDER_INVALID;
  // Outstanding acquires may not exceed the number of images.
  if (swapchain->acquired.size() >= swapchain->textures.size()) {
    return XR_ERROR_CALL_ORDER_INVALID;
  }
  *index = swapchain->nextImage;
  swapchain->acquired.push_back(swapchain->nextImage);
  // Images are handed out round-robin; a chain of three images gives 0, 1, 2, 0, and so on.
  swapchain->nextImage = (swapchain->nextImage + 1) % uint32_t(swapchain->textures.size());
  ++swapchain->staticAcquires;
  return XR_SUCCESS;
}

XrResult XRAPI_CALL WaitSwapchainImage(XrSwapchain handle, const XrSwapchainImageWaitInfo* info) {
  std::lock_guard<std::mutex> lock(Lock());
  Swapchain* swapchain = Get<Swapchain>(handle, Kind::Swapchain);
  if (swapchain == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  // A wait needs an outstanding acquire, and the oldest image may be waited only once.
  if (swapchain->acquired.empty() || swapchain->waited) return XR_ERROR_CALL_ORDER_INVALID;
  Instance* instance = swapchain->session->instance;
  // The fault counter spans every swapchain of the instance. The matching wait times out without
  // setting waited, so the application can wait again.
  if (++instance->swapchainWaits == instance->faults.waitTimeoutAt) return XR_TIMEOUT_EXPIRED;
  swapchain->waited = true;  // nothing else renders into these images: ready at once
  return XR_SUCCESS;
}

XrResult XRAPI_CALL ReleaseSwapchainImage(XrSwapchain handle,
                                          const XrSwapchainImageReleaseInfo* info) {
  std::lock_guard<std::mutex> lock(Lock());
  Swapchain* swapchain = Get<Swapchain>(handle, Kind::Swapchain);
  if (swapchain == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (info != nullptr && info->type != XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  // Release requires a prior wait and always releases the oldest acquired image, first in, first
  // out.
  if (!swapchain->waited) return XR_ERROR_CALL_ORDER_INVALID;
  // Rendering on this thread, in the application's context, is fenced for the runtime's reads;
  // an application rendering elsewhere flushes its own work.
  if (glXGetCurrentContext() == swapchain->session->context) {
    // The fence goes in the released image's slot, and capture reads of that image later use it.
    FenceApplicationWork(&swapchain->fences[swapchain->acquired.front()]);
  }
  // CheckSubImage and TakeCaptures read this image; -1 means nothing has been released yet.
  swapchain->lastReleased = int32_t(swapchain->acquired.front());
  swapchain->acquired.pop_front();
  swapchain->waited = false;
  return XR_SUCCESS;
}

// ---------------------------------------------------------------------- frames

XrResult XRAPI_CALL WaitFrame(XrSession handle, const XrFrameWaitInfo* info, XrFrameState* state) {
  // unique_lock, because the lock is released while waiting on FrameSignal and while sleeping to
  // the tick.
  std::unique_lock<std::mutex> lock(Lock());
  Session* session = Get<Session>(handle, Kind::Session);
  if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
  if ((info != nullptr && info->type != XR_TYPE_FRAME_WAIT_INFO) || state == nullptr ||
      state->type != XR_TYPE_FRAME_STATE) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  if (!session->running) return XR_ERROR_SESSION_NOT_RUNNING;
  // A frame loop may wait on one thread and render on another: the next frame waits until the
  // one before has been begun.
  while (session->frameWaited) {
    FrameSignal().wait(lock);
    // The session may have been destroyed or stopped while the lock was released, so the handle is
    // looked up again.
    session = Get<Session>(handle, Kind::Session);
    if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
    if (!session->running) return XR_ERROR_SESSION_NOT_RUNNING;
  }
  // Pacing example with startNs 0, a period of 10 and lastTick 100. At now 112, tick becomes 110
  // and there is no sleep. At now 116, past 115, tick becomes (116/10+1)*10 = 120 and the call
  // sleeps 4.
  int64_t now = NowNs();
  int64_t tick = now;
  if (session->instance->options.paced) {
    // The tick after the last one, as a compositor keeps its slots: a wait that comes a little
    // late still gets that slot at once. One more than half a period late has missed it and
    // waits for the next tick.
    tick = session->lastTick + kFramePeriodNs;
    // The first paced wait, when lastTick is 0, also snaps to the next grid tick after now.
    if (session->lastTick == 0 || now > tick + kFramePeriodNs / 2) {
      tick = session->startNs + ((now - session->startNs) / kFramePeriodNs + 1) * kFramePeriodNs;
    }
    session->lastTick = tick;
    // Other threads may use the runtime while this one waits for the tick.
    lock.unlock();
    // A tick already in the past returns at once.
    if (tick > now) std::this_thread::sleep_for(std::chrono::nanoseconds(tick - now));
    lock.lock();
    // The lookup is repeated for the same reason as after the signal wait: the lock was dropped
    // during the sleep.
    session = Get<Session>(handle, Kind::Session);
    if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
    if (!session->running) return XR_ERROR_SESSION_NOT_RUNNING;
  }
  for (int eye = 0; eye < 2; ++eye) {
    Session::Capture& capture = session->captures[eye];
    // A capture still pending from the frame before is abandoned here: capture.frame can no longer
    // equal frameIndex after the increment below, so TakeCaptures would never take it.
    if (capture.pending) {
      Log(LogLevel::Warning, "No %s eye capture to %s: nothing was submitted in frame %llu",
          EyeName(eye), capture.path.c_str(), static_cast<unsigned long long>(capture.frame));
      capture.pending = false;
    }
  }
  // frameIndex is incremented before the rig moves and before the loss fault is checked, so
  // loseSessionAt counts frames from 1.
  ++session->frameIndex;
  AdvanceRig(session);
  if (session->frameIndex == session->instance->faults.loseSessionAt) {
    Log(LogLevel::Warning, "OpenXR simulated headset: losing the session in frame %llu (fault)",
        static_cast<unsigned long long>(session->frameIndex));
    QueueStateChange(session, XR_SESSION_STATE_LOSS_PENDING);
  }
  DriveFromWindow(session);
  // While the session stays READY and no exit was requested, the three states are queued in this
  // order.
  if (session->state == XR_SESSION_STATE_READY && !session->exitRequested) {
    // The first frame synchronises the session; nothing covers the simulated display.
    QueueStateChange(session, XR_SESSION_STATE_SYNCHRONIZED);
    QueueStateChange(session, XR_SESSION_STATE_VISIBLE);
    QueueStateChange(session, XR_SESSION_STATE_FOCUSED);
  }
  // The display time is strictly increasing. With a tick of 110 and a period of 10 it is 120, but
  // if 120 was already returned it becomes 121.
  const XrTime display = std::max<XrTime>(tick + kFramePeriodNs, session->lastDisplayTime + 1);
  session->lastDisplayTime = display;
  state->predictedDisplayTime = display;
  state->predictedDisplayPeriod = kFramePeriodNs;
  // The application is told to render only when the session is visible or focused.
  state->shouldRender = session->state == XR_SESSION_STATE_VISIBLE ||
                        session->state == XR_SESSION_STATE_FOCUSED;
  // The next WaitFrame blocks until BeginFrame clears this flag.
  session->frameWaited = true;
  return XR_SUCCESS;
}

XrResult XRAPI_CALL BeginFrame(XrSession handle, const XrFrameBeginInfo* info) {
  std::lock_guard<std::mutex> lock(Lock());
  Session* session = Get<Session>(handle, Kind::Session);
  if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (info != nullptr && info->type != XR_TYPE_FRAME_BEGIN_INFO) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  if (!session->running) return XR_ERROR_SESSION_NOT_RUNNING;
  // BeginFrame consumes the wait and wakes any thread blocked in WaitFrame.
  if (!session->frameWaited) return XR_ERROR_CALL_ORDER_INVALID;
  session->frameWaited = false;
  FrameSignal().notify_all();
  // A second begin without an end reports the earlier frame as discarded, and frameBegun stays
  // set.
  if (session->frameBegun) return XR_FRAME_DISCARDED;  // the frame begun before is dropped
  session->frameBegun = true;
  return XR_SUCCESS;
}

// Validates a layer's sub-image and returns its swapchain through out.
XrResult CheckSubImage(const XrSwapchainSubImage& sub, const Swapchain** out) {
  const Swapchain* swapchain = Get<Swapchain>(sub.swapchain, Kind::Swapchain);
  if (swapchain == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (swapchain->lastReleased < 0) return XR_ERROR_LAYER_INVALID;  // never released
  const XrRect2Di& r = sub.imageRect;
  // The sums use int64_t so offset plus extent cannot overflow. For width 1000, offset.x 900 with
  // extent 200 gives 1100 and fails.
  if (r.offset.x < 0 || r.offset.y < 0 || r.extent.width <= 0 || r.extent.height <= 0 ||
      int64_t(r.offset.x) + r.extent.width > int64_t(swapchain->width) ||
      int64_t(r.offset.y) + r.extent.height > int64_t(swapchain->height)) {
    return XR_ERROR_SWAPCHAIN_RECT_INVALID;
  }
  if (sub.imageArrayIndex >= swapchain->arraySize) return XR_ERROR_VALIDATION_FAILURE;
  *out = swapchain;
  return XR_SUCCESS;
}

// Validates one layer. Only the first projection layer is kept in *projection, for the captures;
// quad layers are checked but not kept.
XrResult CheckLayer(const Session* session, const XrCompositionLayerBaseHeader* layer,
                    const XrCompositionLayerProjection** projection) {
  if (layer == nullptr) return XR_ERROR_LAYER_INVALID;
  const Space* space = Get<Space>(layer->space, Kind::Space);
  if (space == nullptr) return XR_ERROR_HANDLE_INVALID;
  // A space belonging to another session is rejected.
  if (space->session != session) return XR_ERROR_VALIDATION_FAILURE;
  const Swapchain* swapchain = nullptr;
  if (layer->type == XR_TYPE_COMPOSITION_LAYER_PROJECTION) {
    const auto* p = reinterpret_cast<const XrCompositionLayerProjection*>(layer);
    // A projection layer must have exactly two views, one per eye.
    if (p->viewCount != 2 || p->views == nullptr) return XR_ERROR_VALIDATION_FAILURE;
    for (uint32_t i = 0; i < 2; ++i) {
      const XrCompositionLayerProjectionView& view = p->views[i];
      if (view.type != XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW) {
        return XR_ERROR_VALIDATION_FAILURE;
      }
      if (!UnitQuaternion(view.pose.orientation)) return XR_ERROR_POSE_INVALID;
      // Each view's sub-image is checked; the returned swapchain is not used here.
      if (const XrResult r = CheckSubImage(view.subImage, &swapchain); XR_FAILED(r)) return r;
    }
    if (*projection == nullptr) *projection = p;
    return XR_SUCCESS;
  }
  if (layer->type == XR_TYPE_COMPOSITION_LAYER_QUAD) {
    const auto* q = reinterpret_cast<const XrCompositionLayerQuad*>(layer);
    if (!UnitQuaternion(q->pose.orientation)) return XR_ERROR_POSE_INVALID;
    return CheckSubImage(q->subImage, &swapchain);
  }
  // Any layer type other than projection or quad is rejected.
  return XR_ERROR_LAYER_INVALID;
}

// Reads the submitted eye images back for the timeline's captures and the companion window.
void TakeCaptures(Session* session, const XrCompositionLayerProjection* projection) {
  // Whether the companion window wants a picture is asked once for both eyes.
  const bool show = WindowWantsPicture(session);
  // The runtime context is made current lazily, for the first eye that needs a read. It stays
  // current for both eyes and is released when the function returns.
  std::unique_ptr<RuntimeGlScope> gl;  // made current for the first read only
  // With no projection layer nothing is read. Pending captures stay pending and are warned about
  // in the next WaitFrame.
  for (int eye = 0; eye < 2 && projection != nullptr; ++eye) {
    Session::Capture& capture = session->captures[eye];
    // A capture is taken only in the frame it was requested for.
    const bool capturing = capture.pending && capture.frame == session->frameIndex;
    if (!capturing && !show) continue;
    const XrSwapchainSubImage& sub = projection->views[eye].subImage;
    const Swapchain* swapchain = Get<Swapchain>(sub.swapchain, Kind::Swapchain);
    // The last released image is read; CheckSubImage has already refused swapchains with none
    // released.
    const size_t image = size_t(swapchain->lastReleased);
    if (gl == nullptr) gl = std::make_unique<RuntimeGlScope>(session->gl.get());
    std::vector<uint8_t> pixels;
    // Window only: the read is scaled down to the window's picture size instead of reading the
    // full rect.
    if (!capturing) {
      // The window alone: only as many pixels as it shows are read.
      int width = 0, height = 0;
      WindowPictureSize(&width, &height);
      if (gl->Ok() && ReadTextureScaled(swapchain->textures[image], sub.imageArrayIndex,
                                        swapchain->arraySize > 1, sub.imageRect,
                                        swapchain->fences[image], width, height, &pixels)) {
        ShowInWindow(session, eye, width, height, pixels);
      }
      continue;
    }
    const bool read = gl->Ok() && ReadTextureRect(swapchain->textures[image], sub.imageArrayIndex,
                                                  sub.imageRect, swapchain->fences[image],
                                                  &pixels);
    // A capture read at full rect size is reused for the window, so the image is not read twice.
    if (read && show) {
      ShowInWindow(session, eye, sub.imageRect.extent.width, sub.imageRect.extent.height, pixels);
    }
    // The capture is cleared even when the read fails, so it is neither retried nor warned about
    // in the next WaitFrame.
    capture.pending = false;
    if (!read) {
      Log(LogLevel::Error, "Could not capture the %s eye to %s", EyeName(eye),
          capture.path.c_str());
      continue;
    }
    sim::WriteEyePng(EyeName(eye), sub.imageRect.extent.width, sub.imageRect.extent.height,
                     &pixels, capture.path);
  }
}

XrResult XRAPI_CALL EndFrame(XrSession handle, const XrFrameEndInfo* info) {
  std::lock_guard<std::mutex> lock(Lock());
  Session* session = Get<Session>(handle, Kind::Session);
  if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_FRAME_END_INFO) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  if (!session->running) return XR_ERROR_SESSION_NOT_RUNNING;
  // EndFrame needs a frame begun and not yet ended.
  if (!session->frameBegun) return XR_ERROR_CALL_ORDER_INVALID;
  if (info->displayTime <= 0) return XR_ERROR_TIME_INVALID;
  // Known blend modes this runtime does not offer get the unsupported error; any other value is a
  // validation failure.
  if (info->environmentBlendMode != XR_ENVIRONMENT_BLEND_MODE_OPAQUE) {
    return info->environmentBlendMode == XR_ENVIRONMENT_BLEND_MODE_ADDITIVE ||
                   info->environmentBlendMode == XR_ENVIRONMENT_BLEND_MODE_ALPHA_BLEND
               ? XR_ERROR_ENVIRONMENT_BLEND_MODE_UNSUPPORTED
               : XR_ERROR_VALIDATION_FAILURE;
  }
  if (info->layerCount > kMaxLayerCount) return XR_ERROR_LAYER_LIMIT_EXCEEDED;
  if (info->layerCount > 0 && info->layers == nullptr) return XR_ERROR_VALIDATION_FAILURE;
  const XrCompositionLayerProjection* projection = nullptr;
  // Every layer is validated before any state changes, so a failure leaves frameBegun set and the
  // frame can be ended again.
  for (uint32_t i = 0; i < info->layerCount; ++i) {
    if (const XrResult r = CheckLayer(session, info->layers[i], &projection); XR_FAILED(r)) {
      return r;
    }
  }
  // State is cleared and the frame counted before the captures are read.
  session->frameBegun = false;
  ++session->framesEnded;
  TakeCaptures(session, projection);
  return XR_SUCCESS;
}

// ----------------------------------------------------------------------- views

XrResult XRAPI_CALL LocateViews(XrSession handle, const XrViewLocateInfo* info,
                                XrViewState* viewState, uint32_t capacity, uint32_t* countOutput,
                                XrView* views) {
  std::lock_guard<std::mutex> lock(Lock());
  Session* session = Get<Session>(handle, Kind::Session);
  if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_VIEW_LOCATE_INFO || viewState == nullptr ||
      viewState->type != XR_TYPE_VIEW_STATE || countOutput == nullptr ||
      (capacity > 0 && views == nullptr)) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  // Mono is a real configuration this runtime does not offer; any other value is invalid.
  if (info->viewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) {
    return info->viewConfigurationType == XR_VIEW_CONFIGURATION_TYPE_PRIMARY_MONO
               ? XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED
               : XR_ERROR_VALIDATION_FAILURE;
  }
  const Space* space = Get<Space>(info->space, Kind::Space);
  if (space == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (space->session != session) return XR_ERROR_VALIDATION_FAILURE;
  if (info->displayTime <= 0) return XR_ERROR_TIME_INVALID;
  *countOutput = 2;
  if (capacity == 0) return XR_SUCCESS;
  if (capacity < 2) return XR_ERROR_SIZE_INSUFFICIENT;
  for (uint32_t i = 0; i < 2; ++i) {
    // Both view structs are type-checked before any of them is written.
    if (views[i].type != XR_TYPE_VIEW) return XR_ERROR_VALIDATION_FAILURE;
  }
  const Instance* instance = session->instance;
  // halfWidth is in radians. halfHeight keeps tan(halfHeight) = tan(halfWidth)/aspect: a 90-degree
  // horizontal field with aspect 2 gives tan 1/2, about 26.6 degrees.
  const float halfWidth = sim::kHorizontalFovDegrees * 0.5f * 3.14159265f / 180.0f;
  const float aspect = float(instance->options.eyeWidth) / float(instance->options.eyeHeight);
  const float halfHeight = std::atan(std::tan(halfWidth) / aspect);
  XrPosef baseInWorld;
  // Poses are tracked only when the head's rig pose is valid and the base space can be placed in
  // the world; otherwise both views are identity and all flags are 0.
  const bool tracked = session->rig.valid[0] && SpaceInWorld(space, &baseInWorld);
  const XrPosef head = FromSimPose(session->rig.pose[0]);
  for (int eye = 0; eye < 2; ++eye) {
    XrPosef eyeInHead = Identity();
    // Each eye is offset along the head's x axis, the left eye negative.
    eyeInHead.position.x = eye == 0 ? -sim::kEyeOffset : sim::kEyeOffset;
    // The eye pose is moved from world into the base space: inverse(base) * head * eyeInHead.
    views[eye].pose = tracked ? Compose(Inverse(baseInWorld), Compose(head, eyeInHead)) : Identity();
    // XrFovf order is left, right, up, down, so left and down are negative.
    views[eye].fov = {-halfWidth, halfWidth, halfHeight, -halfHeight};
  }
  viewState->viewStateFlags =
      tracked ? XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_POSITION_VALID_BIT |
                    XR_VIEW_STATE_ORIENTATION_TRACKED_BIT | XR_VIEW_STATE_POSITION_TRACKED_BIT
              : 0;
  return XR_SUCCESS;
}

}  // namespace

// GL objects are deleted only when the runtime context can be made current. Removal from the
// session's list and from the registry happens either way.
void DestroySwapchainObject(Swapchain* swapchain) {
  const RuntimeGlScope gl(swapchain->session->gl.get());
  if (gl.Ok()) {
    DeleteFences(&swapchain->fences);
    DeleteTextures(swapchain->textures);
  }
  auto& list = swapchain->session->swapchains;
  list.erase(std::remove(list.begin(), list.end(), swapchain->handle), list.end());
  // This is done last, after every read of the swapchain's fields.
  Unregister(swapchain->handle);
}

// Puts every swapchain, frame and view entry point of this file into the dispatch table.
void AddFrameFunctions(FunctionTable* table) {
  XRSIM_ADD(table, EnumerateSwapchainFormats);
  XRSIM_ADD(table, CreateSwapchain);
  XRSIM_ADD(table, DestroySwapchain);
  XRSIM_ADD(table, EnumerateSwapchainImages);
  XRSIM_ADD(table, AcquireSwapchainImage);
  XRSIM_ADD(table, WaitSwapchainImage);
  XRSIM_ADD(table, ReleaseSwapchainImage);
  XRSIM_ADD(table, WaitFrame);
  XRSIM_ADD(table, BeginFrame);
  XRSIM_ADD(table, EndFrame);
  XRSIM_ADD(table, LocateViews);
}

}  // namespace vr::xrsim
