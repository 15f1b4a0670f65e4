/*
 * Runs the simulated headset's frames, compositor submits and test controls. Start either loads a
 * timeline or creates the desktop input, records the start time, queues activation events and
 * applies frame-0 commands. Each WaitGetPoses can sleep to the next 90 Hz tick, drops capture
 * requests that got no submit, advances frameIndex_, applies timeline commands or desktop input,
 * then fills the pose arrays. Submit records each eye's texture and writes a capture requested for
 * the current frame. The test controls mark a device scripted, which stops ApplyDesktopInput from
 * driving it; timeline commands still apply.
 */
#include "vr/simulated/simulated_headset.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/timing.h"
#include "sim_headset/quaternion_pose.h"
#include "sim_headset/sim_devices.h"
#include "sim_headset/sim_pointer_mapping.h"
#include "vr/simulated/sim_desktop_input.h"
#include "vr/simulated/sim_eye_capture.h"

namespace vr::sim {
namespace {

const char* EyeName(EVREye eye) { return eye == Eye_Right ? "right" : "left"; }

}  // namespace

SimulatedHeadset::SimulatedHeadset(const SimulatedHeadsetOptions& options)
    : options_(options),
      reach_(kDefaultReach),
      renderModels_(options.loadingPolls, options.textureFails) {
  // Bad options are replaced by the defaults with a warning rather than rejected.
  const SimulatedHeadsetOptions defaults;
  if (options_.eyeWidth == 0 || options_.eyeHeight == 0) {
    Log(LogLevel::Warning, "Simulated headset: eye size %ux%u is empty, using %ux%u",
        options_.eyeWidth, options_.eyeHeight, defaults.eyeWidth, defaults.eyeHeight);
    options_.eyeWidth = defaults.eyeWidth;
    options_.eyeHeight = defaults.eyeHeight;
  }
  triggerAxis_ = options_.triggerAxis;
  // Axis 0 is refused; accepted values run from 1 to k_unControllerStateAxisCount - 1, which the
  // message states as 1..4.
  if (triggerAxis_ < 1 || triggerAxis_ >= int32_t(k_unControllerStateAxisCount)) {
    Log(LogLevel::Warning, "Simulated headset: trigger axis %d is not 1..4, using 1",
        options_.triggerAxis);
    triggerAxis_ = 1;
  }
  devices_[kHeadIndex].pose = DefaultHeadPose();
  devices_[kLeftHandIndex].pose = DefaultLeftHandPose();
  devices_[kRightHandIndex].pose = DefaultRightHandPose();
  // Indices 3 and 4 are the two base stations.
  devices_[3].pose = BaseStationPose(0);
  devices_[4].pose = BaseStationPose(1);
  // Every slot, connected or not, starts with packet number 1 and a built state; valid is false
  // for slots that are not connected devices.
  for (TrackedDeviceIndex_t i = 0; i < k_unMaxTrackedDeviceCount; ++i) {
    devices_[i].valid = IsConnectedDevice(i);
    devices_[i].state.unPacketNum = 1;
    RebuildControllerState(i);
  }
}

SimulatedHeadset::~SimulatedHeadset() = default;

EVRInitError SimulatedHeadset::Start() {
  if (!options_.timelinePath.empty()) {
    switch (LoadTimeline(options_.timelinePath, &timeline_)) {
      case TimelineStatus::Unreadable: return VRInitError_Init_FileNotFound;
      case TimelineStatus::Malformed: return VRInitError_Init_InstallationCorrupt;
      case TimelineStatus::Ok: break;
    }
    // With a timeline, no desktop input is created, so the mouse and keyboard drive nothing.
    timelineActive_ = true;
    Log(LogLevel::Info, "Simulated headset: following %s (%zu commands)",
        options_.timelinePath.c_str(), timeline_.commands.size());
  } else {
    desktopInput_ = std::make_unique<SimDesktopInput>();
    Log(LogLevel::Info,
        "Simulated headset: the mouse moves the right hand (left button: trigger; R/F: reach; "
        "arrows: D-pad; Space: right menu; M or Tab: left menu)");
  }
  // Anchors the tick grid that WaitForFrameTick rounds up to.
  startTime_ = TimeNow();
  for (TrackedDeviceIndex_t i = 0; i < kConnectedDeviceCount; ++i) {
    VREvent_t event{};
    event.eventType = VREvent_TrackedDeviceActivated;
    event.trackedDeviceIndex = i;
    QueueEvent(event);
  }
  if (timelineActive_) {
    // WaitGetPoses increments frameIndex_ before applying, so without this call commands at frame
    // 0 would only run with frame 1's.
    ApplyTimeline();  // frame 0
  }
  return VRInitError_None;
}

// ------------------------------------------------------------------------ frames

EVRCompositorError SimulatedHeadset::WaitGetPoses(TrackedDevicePose_t* renderPoses,
                                                  uint32_t renderPoseCount,
                                                  TrackedDevicePose_t* gamePoses,
                                                  uint32_t gamePoseCount) {
  if (options_.paced) {
    WaitForFrameTick();
  }
  // Must run before frameIndex_ advances: any request still pending belonged to the frame that has
  // just ended and can no longer match a Submit.
  DropUntakenCaptures();
  ++frameIndex_;
  if (timelineActive_) {
    ApplyTimeline();
  } else if (desktopInput_ != nullptr) {
    ApplyDesktopInput();
  }
  // A null array is treated as a count of 0.
  FillPoses(renderPoses, renderPoses != nullptr ? renderPoseCount : 0);
  FillPoses(gamePoses, gamePoses != nullptr ? gamePoseCount : 0);
  return VRCompositorError_None;
}

void SimulatedHeadset::WaitForFrameTick() const {
  const double elapsed = TimeNow() - startTime_;
  // Rounds up to the next boundary strictly after now. With kFrameSeconds about 0.0111 and elapsed
  // 0.025, floor(2.25) + 1 = 3 gives start + 0.0333; called exactly on a tick, it waits a whole
  // frame. Missed ticks are skipped, not caught up.
  const double tick = startTime_ + (std::floor(elapsed / kFrameSeconds) + 1.0) * kFrameSeconds;
  for (double remaining = tick - TimeNow(); remaining > 0.0; remaining = tick - TimeNow()) {
    // Re-checks after each sleep; a remainder of 0.4 ms truncates to 0 and is raised to 1 ms.
    SleepMs(std::max<uint32_t>(1, uint32_t(remaining * 1000.0)));
  }
}

void SimulatedHeadset::DropUntakenCaptures() {
  for (int eye = 0; eye < 2; ++eye) {
    CaptureRequest& capture = captures_[eye];
    if (capture.pending) {
      Log(LogLevel::Warning, "No %s eye capture to %s: nothing was submitted in frame %llu",
          EyeName(EVREye(eye)), capture.path.c_str(),
          static_cast<unsigned long long>(capture.frame));
      capture.pending = false;
    }
  }
}

void SimulatedHeadset::FillPoses(TrackedDevicePose_t* poses, uint32_t count) const {
  // Entries past k_unMaxTrackedDeviceCount are left untouched.
  const uint32_t n = std::min(count, k_unMaxTrackedDeviceCount);
  for (TrackedDeviceIndex_t i = 0; i < n; ++i) {
    TrackedDevicePose_t pose{};
    if (IsConnectedDevice(i)) {
      // Through the quaternion an OpenXR runtime would hand out, so both faces of the headset
      // give the application the same bits.
      pose.mDeviceToAbsoluteTracking =
          Matrix34FromQuaternionPose(QuaternionPoseFromAxes(devices_[i].pose));
      pose.bDeviceIsConnected = true;
      pose.bPoseIsValid = devices_[i].valid;
      pose.eTrackingResult =
          devices_[i].valid ? TrackingResult_Running_OK : TrackingResult_Running_OutOfRange;
    } else {
      // Absent devices report identity, not connected and not valid.
      pose.mDeviceToAbsoluteTracking = IdentityMatrix34();
      pose.eTrackingResult = TrackingResult_Uninitialized;
    }
    poses[i] = pose;
  }
}

void SimulatedHeadset::ApplyTimeline() {
  const std::vector<TimelineCommand>& commands = timeline_.commands;
  // nextCommand_ persists, so each command runs once; the loop stops at the first command with a
  // later frame, so a command listed after it waits even if its own frame has come.
  for (; nextCommand_ < commands.size() && commands[nextCommand_].frame <= frameIndex_;
       ++nextCommand_) {
    const TimelineCommand& command = commands[nextCommand_];
    Device& device = devices_[command.device];
    switch (command.kind) {
      case TimelineCommand::Kind::Pose: device.pose = command.pose; break;
      case TimelineCommand::Kind::Valid: device.valid = true; break;
      case TimelineCommand::Kind::Invalid: device.valid = false; break;
      case TimelineCommand::Kind::Trigger:
        SetInput(command.device, command.value, device.pressed);
        break;
      case TimelineCommand::Kind::Press:
        // Press sets one bit and keeps the trigger; Release clears that bit.
        SetInput(command.device, device.trigger, device.pressed | ButtonMaskFromId(command.button));
        break;
      case TimelineCommand::Kind::Release:
        SetInput(command.device, device.trigger,
                 device.pressed & ~ButtonMaskFromId(command.button));
        break;
      case TimelineCommand::Kind::Capture: RequestCapture(command.eye, command.path); break;
      case TimelineCommand::Kind::Quit: RequestQuit(); break;
    }
  }
}

void SimulatedHeadset::ApplyDesktopInput() {
  const DesktopInput input = desktopInput_->Read();
  const double now = TimeNow();
  // NextReach also gets the seconds since the previous read and the head and left-hand poses.
  reach_ = NextReach(reach_, input.reachSteps, float(now - lastInputTime_),
                     ToMatrix34(devices_[kHeadIndex].pose), ToMatrix34(devices_[kLeftHandIndex].pose));
  lastInputTime_ = now;
  Device& right = devices_[kRightHandIndex];
  // A hand set through the test controls ignores the mouse and keyboard entirely.
  if (!right.scripted) {
    if (input.hasPointer) {
      // Both eyes' projections, with a 0.1 to 100 clip range, let the pointer mapping turn a
      // window position into a ray.
      const EyeOptics eyes[2] = {
          {GetProjectionMatrix(Eye_Left, 0.1f, 100.0f), GetEyeToHeadTransform(Eye_Left)},
          {GetProjectionMatrix(Eye_Right, 0.1f, 100.0f), GetEyeToHeadTransform(Eye_Right)}};
      HandPlacement placement;
      // If the mapping fails, the hand keeps its previous pose.
      if (RightHandFromPointer(input.pointer, ToMatrix34(devices_[kHeadIndex].pose), eyes, reach_,
                               ToMatrix34(devices_[kLeftHandIndex].pose), &placement)) {
        right.pose = FromMatrix34(placement.pose);
      }
    }
    // Trigger and buttons still apply when there is no pointer.
    SetInput(kRightHandIndex, input.rightTrigger, input.rightButtons);
  }
  Device& left = devices_[kLeftHandIndex];
  if (!left.scripted) {
    // The left hand keeps its current trigger; only its buttons come from the keys.
    SetInput(kLeftHandIndex, left.trigger, input.leftButtons);
  }
}

void SimulatedHeadset::RequestQuit() {
  // Counted even when posting the event fails.
  ++quitRequests_;
  // Goes through SDL's queue, so the application's event loop sees it like a window close.
  SDL_Event event{};
  event.type = SDL_QUIT;
  event.quit.timestamp = SDL_GetTicks();
  if (SDL_PushEvent(&event) < 0) {
    Log(LogLevel::Warning, "Simulated headset: could not post the quit event (%s)",
        SDL_GetError());
  } else {
    Log(LogLevel::Info, "Simulated headset: quit in frame %llu",
        static_cast<unsigned long long>(frameIndex_));
  }
}

// ------------------------------------------------------------------ compositor

EVRCompositorError SimulatedHeadset::Submit(EVREye eye, const Texture_t* texture,
                                            const VRTextureBounds_t* bounds,
                                            EVRSubmitFlags flags) {
  if (eye != Eye_Left && eye != Eye_Right) {
    return VRCompositorError_IndexOutOfRange;
  }
  if (texture == nullptr || texture->eType != TextureType_OpenGL) {
    return VRCompositorError_InvalidTexture;
  }
  // The handle carries an OpenGL texture name; 0 and values beyond 32 bits are refused before the
  // cast.
  const uintptr_t name = reinterpret_cast<uintptr_t>(texture->handle);
  if (name == 0 || name > UINT32_MAX) {
    return VRCompositorError_InvalidTexture;
  }
  ++submitCount_[eye];
  lastTexture_[eye] = uint32_t(name);
  CaptureRequest& capture = captures_[eye];
  // Writes only when requested for this frame; a request made after this eye's submit in the same
  // frame waits, then is dropped by the next WaitGetPoses.
  if (capture.pending && capture.frame == frameIndex_) {
    capture.pending = false;
    CaptureEyeTexture(EyeName(eye), uint32_t(name), capture.path);
  }
  return VRCompositorError_None;
}

// --------------------------------------------------------------- test controls

SimulatedHeadset::Device* SimulatedHeadset::ControllerSlot(TrackedDeviceIndex_t index) {
  // Null for any index that is not a controller, which the test controls treat as ignore.
  return IsController(index) ? &devices_[index] : nullptr;
}

void SimulatedHeadset::SetDevicePose(TrackedDeviceIndex_t index, const HmdMatrix34_t& pose,
                                     bool valid) {
  if (IsConnectedDevice(index)) {
    devices_[index].pose = FromMatrix34(pose);
    devices_[index].valid = valid;
    devices_[index].scripted = true;
  }
}

void SimulatedHeadset::SetPoseValid(TrackedDeviceIndex_t index, bool valid) {
  if (IsConnectedDevice(index)) {
    devices_[index].valid = valid;
    devices_[index].scripted = true;
  }
}

void SimulatedHeadset::SetTrigger(TrackedDeviceIndex_t index, float value) {
  if (Device* device = ControllerSlot(index)) {
    device->scripted = true;
    SetInput(index, value, device->pressed);
  }
}

void SimulatedHeadset::SetButtonsPressed(TrackedDeviceIndex_t index, uint64_t pressed) {
  if (Device* device = ControllerSlot(index)) {
    device->scripted = true;
    SetInput(index, device->trigger, pressed);
  }
}

void SimulatedHeadset::QueueEvent(const VREvent_t& event) { events_.push_back({event, TimeNow()}); }

void SimulatedHeadset::RequestCapture(EVREye eye, const std::string& path) {
  if (eye != Eye_Left && eye != Eye_Right) {
    return;
  }
  // Replaces any earlier pending request for the same eye.
  captures_[eye] = {true, frameIndex_, path};
}

HmdMatrix34_t SimulatedHeadset::DevicePose(TrackedDeviceIndex_t index) const {
  // The same quaternion round trip as FillPoses, so tests read the same bits the application
  // receives.
  return IsConnectedDevice(index)
             ? Matrix34FromQuaternionPose(QuaternionPoseFromAxes(devices_[index].pose))
             : IdentityMatrix34();
}

bool SimulatedHeadset::PoseValid(TrackedDeviceIndex_t index) const {
  return IsConnectedDevice(index) && devices_[index].valid;
}

uint32_t SimulatedHeadset::SubmitCount(EVREye eye) const {
  return eye == Eye_Left || eye == Eye_Right ? submitCount_[eye] : 0;
}

uint32_t SimulatedHeadset::LastSubmittedTexture(EVREye eye) const {
  return eye == Eye_Left || eye == Eye_Right ? lastTexture_[eye] : 0;
}

}  // namespace vr::sim
