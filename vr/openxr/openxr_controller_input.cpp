/*
 * Gives the sculpting app OpenVR-style controller states from OpenXR actions. Create makes one
 * action set whose actions each carry both hands as subaction paths, and suggests bindings for
 * every profile in Profiles(). Attach ties the set to a session and creates an aim-pose space per
 * hand. Each Sync reads the actions and packs them into a VRControllerState_t per hand: pad in
 * axis 0, trigger in axis 0's x of axis 1, buttons as OpenVR masks, and a packet number that only
 * advances when the input changes. RefreshProfiles tracks which profile each hand uses, which
 * DPadButtons needs to know whether the pad is a thumbstick.
 */
#include "vr/openxr/openxr_controller_input.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "vr/openxr/openxr_calls.h"

namespace vr::openxr {
namespace {

constexpr const char* kHandPaths[2] = {"/user/hand/left", "/user/hand/right"};
constexpr const char* kHandNames[2] = {"left", "right"};

// These values index the actions array in Create, so their order must match that array.
enum ActionKey { kTrigger, kPad, kPadClick, kMenu, kSqueeze, kGripPose, kAimPose, kHaptic };

// One suggested binding: the action and its input under each hand (null: none on that hand).
struct Binding {
  ActionKey action;
  const char* left;
  const char* right;
};
struct Profile {
  const char* path;
  bool thumbstick;  // the pad is a thumbstick
  std::vector<Binding> bindings;
};

// Only the Oculus Touch entry binds the menu action differently per hand: menu/click on the left,
// b/click on the right.
const std::vector<Profile>& Profiles() {
  static const std::vector<Profile> profiles = {
      {"/interaction_profiles/khr/simple_controller", false,
       {{kTrigger, "input/select/click", "input/select/click"},
        {kMenu, "input/menu/click", "input/menu/click"},
        {kGripPose, "input/grip/pose", "input/grip/pose"},
        {kAimPose, "input/aim/pose", "input/aim/pose"},
        {kHaptic, "output/haptic", "output/haptic"}}},
      {"/interaction_profiles/htc/vive_controller", false,
       {{kTrigger, "input/trigger/value", "input/trigger/value"},
        {kPad, "input/trackpad", "input/trackpad"},
        {kPadClick, "input/trackpad/click", "input/trackpad/click"},
        {kMenu, "input/menu/click", "input/menu/click"},
        {kSqueeze, "input/squeeze/click", "input/squeeze/click"},
        {kGripPose, "input/grip/pose", "input/grip/pose"},
        {kAimPose, "input/aim/pose", "input/aim/pose"},
        {kHaptic, "output/haptic", "output/haptic"}}},
      {"/interaction_profiles/valve/index_controller", true,
       {{kTrigger, "input/trigger/value", "input/trigger/value"},
        {kPad, "input/thumbstick", "input/thumbstick"},
        {kPadClick, "input/thumbstick/click", "input/thumbstick/click"},
        {kMenu, "input/b/click", "input/b/click"},
        {kSqueeze, "input/squeeze/value", "input/squeeze/value"},
        {kGripPose, "input/grip/pose", "input/grip/pose"},
        {kAimPose, "input/aim/pose", "input/aim/pose"},
        {kHaptic, "output/haptic", "output/haptic"}}},
      {"/interaction_profiles/oculus/touch_controller", true,
       {{kTrigger, "input/trigger/value", "input/trigger/value"},
        {kPad, "input/thumbstick", "input/thumbstick"},
        {kPadClick, "input/thumbstick/click", "input/thumbstick/click"},
        {kMenu, "input/menu/click", "input/b/click"},
        {kSqueeze, "input/squeeze/value", "input/squeeze/value"},
        {kGripPose, "input/grip/pose", "input/grip/pose"},
        {kAimPose, "input/aim/pose", "input/aim/pose"},
        {kHaptic, "output/haptic", "output/haptic"}}},
      {"/interaction_profiles/microsoft/motion_controller", false,
       {{kTrigger, "input/trigger/value", "input/trigger/value"},
        {kPad, "input/trackpad", "input/trackpad"},
        {kPadClick, "input/trackpad/click", "input/trackpad/click"},
        {kMenu, "input/menu/click", "input/menu/click"},
        {kSqueeze, "input/squeeze/click", "input/squeeze/click"},
        {kGripPose, "input/grip/pose", "input/grip/pose"},
        {kAimPose, "input/aim/pose", "input/aim/pose"},
        {kHaptic, "output/haptic", "output/haptic"}}},
  };
  return profiles;
}

// The axes are compared bytewise, so any change at all in an axis value counts as new input.
bool SameInput(const VRControllerState_t& a, const VRControllerState_t& b) {
  return a.ulButtonPressed == b.ulButtonPressed && a.ulButtonTouched == b.ulButtonTouched &&
         std::memcmp(a.rAxis, b.rAxis, sizeof a.rAxis) == 0;
}

}  // namespace

// Returns whether the button should read as held this frame, given the value shown the frame
// before. When the state changed but ends up equal to what was shown, the opposite state came and
// went between syncs, so that state is shown for one frame. For example, with shown false, current
// false and changed true, a quick tap still reads as pressed once.
bool ButtonThisFrame(const XrActionStateBoolean& state, bool shown) {
  if (!state.isActive) return false;
  const bool current = state.currentState != XR_FALSE;
  return state.changedSinceLastSync && current == shown ? !current : current;
}

// A clicked pad needs a deflection of at least 0.5; an unclicked pad only counts when it is a
// thumbstick pushed past 0.7. The larger axis picks the direction, and ties go to left or right.
// For example, a clicked pad at (0.6, 0.3) has length 0.67, so it reads as DPad right.
uint64_t DPadButtons(float x, float y, bool clicked, bool thumbstick) {
  if (!std::isfinite(x) || !std::isfinite(y)) return 0;
  const float length = std::sqrt(x * x + y * y);
  if (!(clicked ? length >= 0.5f : thumbstick && length > 0.7f)) return 0;
  if (std::fabs(x) >= std::fabs(y)) {
    return ButtonMaskFromId(x > 0.0f ? k_EButton_DPad_Right : k_EButton_DPad_Left);
  }
  return ButtonMaskFromId(y > 0.0f ? k_EButton_DPad_Up : k_EButton_DPad_Down);
}

// Any conversion failure comes back as XR_NULL_PATH, which callers test for.
XrPath ControllerInput::Path(const std::string& text) const {
  XrPath path = XR_NULL_PATH;
  if (XR_FAILED(xrStringToPath(instance_, text.c_str(), &path))) return XR_NULL_PATH;
  return path;
}

bool ControllerInput::Create(XrInstance instance) {
  instance_ = instance;
  for (int hand = 0; hand < 2; ++hand) hand_[hand] = Path(kHandPaths[hand]);

  XrActionSetCreateInfo setInfo{XR_TYPE_ACTION_SET_CREATE_INFO};
  // The names are copied into the runtime structure's fixed-size arrays.
  std::strcpy(setInfo.actionSetName, "sculpting");
  std::strcpy(setInfo.localizedActionSetName, "Sculpting");
  if (!Succeeded(instance, xrCreateActionSet(instance, &setInfo, &set_), "xrCreateActionSet")) {
    return false;
  }
  struct NewAction {
    XrAction* action;
    XrActionType type;
    const char* name;
    const char* localized;
  };
  const NewAction newActions[] = {
      {&trigger_, XR_ACTION_TYPE_FLOAT_INPUT, "trigger", "Brush trigger"},
      {&pad_, XR_ACTION_TYPE_VECTOR2F_INPUT, "pad", "Tool pad"},
      {&padClick_, XR_ACTION_TYPE_BOOLEAN_INPUT, "pad_click", "Tool pad click"},
      {&menu_, XR_ACTION_TYPE_BOOLEAN_INPUT, "menu", "Panel button"},
      {&squeeze_, XR_ACTION_TYPE_BOOLEAN_INPUT, "squeeze", "Grip button"},
      {&gripPose_, XR_ACTION_TYPE_POSE_INPUT, "grip_pose", "Hand"},
      {&aimPose_, XR_ACTION_TYPE_POSE_INPUT, "aim_pose", "Brush"},
      {&haptic_, XR_ACTION_TYPE_VIBRATION_OUTPUT, "haptic", "Buzz"},
  };
  for (const NewAction& made : newActions) {
    XrActionCreateInfo info{XR_TYPE_ACTION_CREATE_INFO};
    info.actionType = made.type;
    std::strcpy(info.actionName, made.name);
    std::strcpy(info.localizedActionName, made.localized);
    // Both hands are subaction paths, so each action can be read and driven per hand through
    // hand_.
    info.countSubactionPaths = 2;
    info.subactionPaths = hand_;
    if (!Succeeded(instance, xrCreateAction(set_, &info, made.action), "xrCreateAction")) {
      return false;
    }
  }

  const XrAction actions[] = {trigger_, pad_, padClick_, menu_, squeeze_, gripPose_, aimPose_,
                              haptic_};
  int accepted = 0;
  for (const Profile& profile : Profiles()) {
    std::vector<XrActionSuggestedBinding> suggested;
    for (const Binding& binding : profile.bindings) {
      const char* inputs[2] = {binding.left, binding.right};
      for (int hand = 0; hand < 2; ++hand) {
        if (inputs[hand] == nullptr) continue;
        // This builds the full binding path, such as "/user/hand/left/input/trigger/value"; inputs
        // that fail to convert are left out instead of failing the profile.
        const XrPath path = Path(std::string(kHandPaths[hand]) + "/" + inputs[hand]);
        if (path != XR_NULL_PATH) suggested.push_back({actions[binding.action], path});
      }
    }
    XrInteractionProfileSuggestedBinding info{XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING};
    info.interactionProfile = Path(profile.path);
    info.countSuggestedBindings = uint32_t(suggested.size());
    info.suggestedBindings = suggested.data();
    const XrResult result = xrSuggestInteractionProfileBindings(instance, &info);
    if (XR_SUCCEEDED(result)) {
      ++accepted;
    } else {
      // Older runtimes do not know every profile; the others still work.
      Log(LogLevel::Info, "OpenXR: bindings for %s not taken: %s", profile.path,
          ResultName(instance, result));
    }
  }
  // Creation fails only when the runtime rejected every profile.
  if (accepted == 0) {
    Log(LogLevel::Error, "OpenXR: the runtime took no controller bindings");
    return false;
  }
  return true;
}

bool ControllerInput::Attach(XrSession session) {
  session_ = session;
  XrSessionActionSetsAttachInfo attach{XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO};
  attach.countActionSets = 1;
  attach.actionSets = &set_;
  if (!Succeeded(instance_, xrAttachSessionActionSets(session, &attach),
                 "xrAttachSessionActionSets")) {
    return false;
  }
  for (int hand = 0; hand < 2; ++hand) {
    XrActionSpaceCreateInfo info{XR_TYPE_ACTION_SPACE_CREATE_INFO};
    info.action = aimPose_;
    info.subactionPath = hand_[hand];
    // The other fields are zero, so the space sits at the aim pose with identity orientation.
    info.poseInActionSpace.orientation.w = 1.0f;
    if (!Succeeded(instance_, xrCreateActionSpace(session, &info, &aimSpace_[hand]),
                   "xrCreateActionSpace")) {
      return false;
    }
  }
  return true;
}

// Every handle is reset to null, so calling this again, or before Create, destroys nothing twice.
void ControllerInput::Destroy() {
  for (XrSpace& space : aimSpace_) {
    if (space != XR_NULL_HANDLE) xrDestroySpace(space);
    space = XR_NULL_HANDLE;
  }
  // Destroying the set destroys its actions.
  if (set_ != XR_NULL_HANDLE) xrDestroyActionSet(set_);
  set_ = XR_NULL_HANDLE;
  trigger_ = pad_ = padClick_ = menu_ = squeeze_ = gripPose_ = aimPose_ = haptic_ = XR_NULL_HANDLE;
  session_ = XR_NULL_HANDLE;
}

// An empty or unknown profile name counts as no thumbstick.
bool ControllerInput::UsesThumbstick(int hand) const {
  for (const Profile& profile : Profiles()) {
    if (profileName_[hand & 1] == profile.path) return profile.thumbstick;
  }
  return false;
}

void ControllerInput::Sync() {
  if (session_ == XR_NULL_HANDLE) return;
  XrActiveActionSet active{set_, XR_NULL_PATH};
  XrActionsSyncInfo sync{XR_TYPE_ACTIONS_SYNC_INFO};
  sync.countActiveActionSets = 1;
  sync.activeActionSets = &active;
  // XR_SESSION_NOT_FOCUSED is a success: every action then reads inactive.
  const bool synced = Succeeded(instance_, xrSyncActions(session_, &sync), "xrSyncActions");
  for (int hand = 0; hand < 2; ++hand) {
    XrActionStateGetInfo get{XR_TYPE_ACTION_STATE_GET_INFO};
    get.subactionPath = hand_[hand];
    XrActionStateFloat trigger{XR_TYPE_ACTION_STATE_FLOAT};
    XrActionStateVector2f pad{XR_TYPE_ACTION_STATE_VECTOR2F};
    XrActionStateBoolean padClick{XR_TYPE_ACTION_STATE_BOOLEAN}, menu{XR_TYPE_ACTION_STATE_BOOLEAN},
        squeeze{XR_TYPE_ACTION_STATE_BOOLEAN};
    if (synced) {
      get.action = trigger_;
      xrGetActionStateFloat(session_, &get, &trigger);
      get.action = pad_;
      xrGetActionStateVector2f(session_, &get, &pad);
      get.action = padClick_;
      xrGetActionStateBoolean(session_, &get, &padClick);
      get.action = menu_;
      xrGetActionStateBoolean(session_, &get, &menu);
      get.action = squeeze_;
      xrGetActionStateBoolean(session_, &get, &squeeze);
    }
    // A non-finite trigger value reads as 0.
    const float triggerValue =
        trigger.isActive && std::isfinite(trigger.currentState) ? trigger.currentState : 0.0f;
    const XrVector2f padValue = pad.isActive ? pad.currentState : XrVector2f{0.0f, 0.0f};
    bool* shown = shown_[hand];
    shown[0] = ButtonThisFrame(padClick, shown[0]);
    shown[1] = ButtonThisFrame(menu, shown[1]);
    shown[2] = ButtonThisFrame(squeeze, shown[2]);
    // The pad click uses the frame-adjusted value, so a brief click also produces the Axis0 press
    // and enables the looser DPad threshold.
    const bool clicked = shown[0];

    VRControllerState_t state{};
    state.rAxis[0] = {padValue.x, padValue.y};
    state.rAxis[1].x = triggerValue;
    if (shown[1]) state.ulButtonPressed |= ButtonMaskFromId(k_EButton_ApplicationMenu);
    if (shown[2]) state.ulButtonPressed |= ButtonMaskFromId(k_EButton_Grip);
    if (clicked) state.ulButtonPressed |= ButtonMaskFromId(k_EButton_Axis0);
    state.ulButtonPressed |= DPadButtons(padValue.x, padValue.y, clicked, UsesThumbstick(hand));
    if (clicked || padValue.x != 0.0f || padValue.y != 0.0f) {
      state.ulButtonTouched |= ButtonMaskFromId(k_EButton_Axis0);
    }
    if (triggerValue > 0.0f) state.ulButtonTouched |= ButtonMaskFromId(k_EButton_Axis1);
    // Comparing before storing means the packet number stays the same while input is unchanged,
    // letting readers spot new input.
    state.unPacketNum = state_[hand].unPacketNum + (SameInput(state, state_[hand]) ? 0 : 1);
    state_[hand] = state;
  }
}

// The answer is only used for a warning, so any doubt leans towards true. The first enumeration
// failing returns true; no sources returns false; a failure on the second enumeration returns true
// because sources exist.
bool ControllerInput::TriggerBound(int hand) const {
  XrBoundSourcesForActionEnumerateInfo info{XR_TYPE_BOUND_SOURCES_FOR_ACTION_ENUMERATE_INFO};
  info.action = trigger_;
  uint32_t count = 0;
  if (XR_FAILED(xrEnumerateBoundSourcesForAction(session_, &info, 0, &count, nullptr))) {
    return true;  // cannot tell: say nothing
  }
  std::vector<XrPath> sources(count);
  if (count == 0 ||
      XR_FAILED(xrEnumerateBoundSourcesForAction(session_, &info, count, &count, sources.data()))) {
    return count != 0;
  }
  // The trailing slash keeps "/user/hand/left" from matching a longer path that merely starts with
  // it.
  const std::string prefix = std::string(kHandPaths[hand]) + "/";
  for (uint32_t i = 0; i < count; ++i) {
    char text[XR_MAX_PATH_LENGTH];
    uint32_t length = 0;
    if (XR_SUCCEEDED(xrPathToString(instance_, sources[i], sizeof text, &length, text)) &&
        std::strncmp(text, prefix.c_str(), prefix.size()) == 0) {
      return true;
    }
  }
  return false;
}

// Hands whose profile is unchanged, or whose query fails, are skipped, so logging and the trigger
// check run only when a profile changes.
void ControllerInput::RefreshProfiles() {
  if (session_ == XR_NULL_HANDLE) return;
  for (int hand = 0; hand < 2; ++hand) {
    XrInteractionProfileState state{XR_TYPE_INTERACTION_PROFILE_STATE};
    if (!Succeeded(instance_, xrGetCurrentInteractionProfile(session_, hand_[hand], &state),
                   "xrGetCurrentInteractionProfile") ||
        state.interactionProfile == profile_[hand]) {
      continue;
    }
    profile_[hand] = state.interactionProfile;
    // The name is cleared first, so a failed conversion leaves it empty and UsesThumbstick reads
    // false.
    profileName_[hand].clear();
    if (profile_[hand] == XR_NULL_PATH) {
      Log(LogLevel::Info, "OpenXR: the %s controller is gone", kHandNames[hand]);
      continue;
    }
    char text[XR_MAX_PATH_LENGTH];
    uint32_t length = 0;
    if (XR_SUCCEEDED(xrPathToString(instance_, profile_[hand], sizeof text, &length, text))) {
      profileName_[hand] = text;
    }
    Log(LogLevel::Info, "OpenXR: %s controller: %s", kHandNames[hand], profileName_[hand].c_str());
    if (!TriggerBound(hand)) {
      Log(LogLevel::Warning, "OpenXR: the %s controller (%s) has no trigger: it cannot sculpt",
          kHandNames[hand], profileName_[hand].c_str());
    }
  }
}

void ControllerInput::Haptic(int hand, uint16_t microseconds) {
  if (session_ == XR_NULL_HANDLE) return;
  XrHapticActionInfo info{XR_TYPE_HAPTIC_ACTION_INFO};
  info.action = haptic_;
  info.subactionPath = hand_[hand & 1];
  XrHapticVibration vibration{XR_TYPE_HAPTIC_VIBRATION};
  // OpenXR durations are in nanoseconds: for example, 500 microseconds becomes 500000.
  vibration.duration = XrDuration(microseconds) * 1000;
  vibration.frequency = XR_FREQUENCY_UNSPECIFIED;
  vibration.amplitude = 0.5f;
  Succeeded(instance_, xrApplyHapticFeedback(session_, &info,
                                             reinterpret_cast<XrHapticBaseHeader*>(&vibration)),
            "xrApplyHapticFeedback");
}

}  // namespace vr::openxr
