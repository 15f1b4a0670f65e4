// Input state of the OpenXR simulated headset: the timeline driving the devices, what the
// controllers report through the bound actions (sync, state queries, haptics, bound sources and
// their names) and the action spaces that follow a hand.
#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "sim_headset/sim_devices.h"
#include "xr_runtime/openxr_sim_bindings.h"
#include "xr_runtime/openxr_sim_internal.h"

namespace vr::xrsim {
namespace {

// One evaluated input component. type decides which action types Accumulate lets it feed. Bool and
// float sources fill both b and f, so either kind can feed a boolean or a float action. v is used
// only by vector sources.
struct Source {
  enum Type { kBool, kFloat, kVector, kPose, kHaptic } type = kFloat;
  bool b = false;
  float f = 0.0f;
  XrVector2f v{0.0f, 0.0f};
};

// Picks the subcomponent (click, touch, x, y, value, force) after Evaluate's is() has matched the
// component's identifier.
bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A pressed bool reads as 1.0 and a released one as 0.0 when it is bound to a float action.
Source BoolSource(bool b) { return {Source::kBool, b, b ? 1.0f : 0.0f, {}}; }
// A float counts as pressed once it reaches kClickThreshold. A trigger value bound to a boolean
// action therefore clicks at the same point as input/trigger/click.
Source FloatSource(float f) { return {Source::kFloat, f >= kClickThreshold, f, {}}; }

// What the simulated controller of one hand reports on a component.
Source Evaluate(const Rig& rig, int hand, std::string_view c) {
  const float trigger = rig.trigger[hand];
  const uint64_t pressed = rig.pressed[hand];
  const auto down = [&](EVRButtonId b) { return (pressed & ButtonMaskFromId(b)) != 0; };
  // Trackpad click, touch and force are all driven by this. It is true when Axis0 or any DPad
  // direction bit is set in the hand's pressed mask.
  const bool padClick = down(k_EButton_Axis0) || down(k_EButton_DPad_Left) ||
                        down(k_EButton_DPad_Up) || down(k_EButton_DPad_Right) ||
                        down(k_EButton_DPad_Down);
  // Matches the identifier exactly or followed by a slash. For example, "input/trigger/value"
  // matches "input/trigger", but "input/triggerx" does not.
  const auto is = [&](std::string_view id) {
    return c == id || (c.size() > id.size() && c.substr(0, id.size()) == id && c[id.size()] == '/');
  };
  // Pose and haptic sources carry no value. Their type alone lets Accumulate accept them for pose
  // and vibration actions.
  if (is("input/grip") || is("input/aim")) return {Source::kPose};
  if (c == "output/haptic") return {Source::kHaptic};
  if (is("input/trigger")) {
    // Click needs the trigger at kClickThreshold or above. Touch needs only a value above zero, so
    // 0.05 is touched but not clicked.
    if (EndsWith(c, "/click")) return BoolSource(trigger >= kClickThreshold);
    if (EndsWith(c, "/touch")) return BoolSource(trigger > 0.0f);
    return FloatSource(trigger);
  }
  if (is("input/select")) return BoolSource(trigger >= kClickThreshold);
  if (is("input/squeeze")) {
    // A squeeze click reads the grip bit as a bool. Any other squeeze component, such as value,
    // reads it as 0.0 or 1.0.
    return EndsWith(c, "/click") ? BoolSource(down(k_EButton_Grip))
                                 : FloatSource(down(k_EButton_Grip) ? 1.0f : 0.0f);
  }
  // The b button and the menu button both report the application menu bit.
  if (is("input/menu") || is("input/b")) return BoolSource(down(k_EButton_ApplicationMenu));
  if (is("input/system")) return BoolSource(down(k_EButton_System));
  if (is("input/trackpad")) {
    // The pad position is derived from the pressed button bits, not from an analog value kept in
    // the rig.
    const VRControllerAxis_t pad = sim::TrackpadFromButtons(pressed);
    if (EndsWith(c, "/x")) return FloatSource(pad.x);
    if (EndsWith(c, "/y")) return FloatSource(pad.y);
    if (EndsWith(c, "/click") || EndsWith(c, "/touch")) return BoolSource(padClick);
    if (EndsWith(c, "/force")) return FloatSource(padClick ? 1.0f : 0.0f);
    // A bare input/trackpad component (no subcomponent) is the 2D vector.
    return {Source::kVector, false, 0.0f, {pad.x, pad.y}};
  }
  // Controls the simulated controller does not have (the Index's A button and thumbstick).
  if (EndsWith(c, "/click") || EndsWith(c, "/touch") || is("input/a")) return BoolSource(false);
  // Zero-valued axes and scalars for controls the rig lacks, so bindings to them still make the
  // action active.
  if (EndsWith(c, "/x") || EndsWith(c, "/y") || EndsWith(c, "/value") || EndsWith(c, "/force")) {
    return FloatSource(0.0f);
  }
  // Anything left over, such as a bare thumbstick component, is a zero vector.
  return {Source::kVector};
}

// Folds a source into an action's state; false when the source cannot feed that type.
bool Accumulate(XrActionType type, const Source& s, ActionState* state) {
  // Several bindings can feed one state. Booleans are ORed, floats and vectors keep the largest
  // magnitude. A type mismatch returns false, which leaves the state inactive for that binding.
  switch (type) {
    case XR_ACTION_TYPE_BOOLEAN_INPUT:
      if (s.type != Source::kBool && s.type != Source::kFloat) return false;
      state->boolValue = state->boolValue || s.b;
      return true;
    case XR_ACTION_TYPE_FLOAT_INPUT:
      if (s.type != Source::kBool && s.type != Source::kFloat) return false;
      // Keeps the value with the larger magnitude, sign included. For example, 0.4 then -0.7
      // leaves -0.7.
      if (std::fabs(s.f) > std::fabs(state->floatValue)) state->floatValue = s.f;
      return true;
    case XR_ACTION_TYPE_VECTOR2F_INPUT:
      if (s.type != Source::kVector) return false;
      // Keeps the longer vector. For example, (0.3, 0.4) with length 0.5 replaces (0.2, 0.2) with
      // length about 0.28.
      if (std::hypot(s.v.x, s.v.y) > std::hypot(state->vectorValue.x, state->vectorValue.y)) {
        state->vectorValue = s.v;
      }
      return true;
    // Pose and vibration states carry no value here; a match only marks the state active.
    case XR_ACTION_TYPE_POSE_INPUT: return s.type == Source::kPose;
    case XR_ACTION_TYPE_VIBRATION_OUTPUT: return s.type == Source::kHaptic;
    default: return false;
  }
}

// Index into Session::actionStates for a subaction path: 0 left, 1 right, 2 either; -1 when the
// action does not have it.
int StateSlot(const Instance* instance, const Action* action, XrPath subaction) {
  // A null subaction path reads the combined slot even when the action declares subaction paths.
  if (subaction == XR_NULL_PATH) return 2;
  // A non-null path must be one the action was created with.
  if (std::find(action->subactionPaths.begin(), action->subactionPaths.end(), subaction) ==
      action->subactionPaths.end()) {
    return -1;
  }
  const std::string* text = PathText(instance, subaction);
  if (text != nullptr && *text == kHandPrefix[0]) return 0;
  if (text != nullptr && *text == kHandPrefix[1]) return 1;
  return 3;  // a user path the simulated devices do not have (head, gamepad): never active
}

// --------------------------------------------------------------- action state

XrResult XRAPI_CALL SyncActions(XrSession handle, const XrActionsSyncInfo* info) {
  // Every entry point shown here takes the same global lock. Sessions, actions and rig state are
  // therefore read and written by one call at a time.
  std::lock_guard<std::mutex> lock(Lock());
  Session* session = Get<Session>(handle, Kind::Session);
  if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
  // A nonzero count with a null array is rejected. A zero count with a null array is allowed and
  // activates no set.
  if (info == nullptr || info->type != XR_TYPE_ACTIONS_SYNC_INFO ||
      (info->countActiveActionSets > 0 && info->activeActionSets == nullptr)) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  std::vector<uint64_t> active;
  for (uint32_t i = 0; i < info->countActiveActionSets; ++i) {
    const XrActiveActionSet& a = info->activeActionSets[i];
    // Each listed set must be a live handle attached to this session, or the whole sync fails
    // before any state changes.
    const ActionSet* set = Get<ActionSet>(a.actionSet, Kind::ActionSet);
    if (set == nullptr) return XR_ERROR_HANDLE_INVALID;
    if (std::find(session->attachedSets.begin(), session->attachedSets.end(), set->handle) ==
        session->attachedSets.end()) {
      return XR_ERROR_ACTIONSET_NOT_ATTACHED;
    }
    // The subaction path is only validated. The set then counts as active for both hands either
    // way.
    if (a.subactionPath != XR_NULL_PATH) {
      const std::string* text = PathText(session->instance, a.subactionPath);
      if (text == nullptr) return XR_ERROR_PATH_INVALID;
      if (*text != kHandPrefix[0] && *text != kHandPrefix[1] && *text != "/user/head" &&
          *text != "/user/gamepad") {
        return XR_ERROR_PATH_UNSUPPORTED;
      }
    }
    active.push_back(set->handle);
  }
  // Profiles change only here, and only while the session runs, so an application hears of a
  // change right after the xrSyncActions that made it.
  if (session->running && ChooseProfiles(session)) QueueProfileChanged(session);
  // An unfocused session activates no set, so every action state below is recomputed as inactive.
  const bool focused = session->state == XR_SESSION_STATE_FOCUSED;
  const XrTime now = NowNs();
  // Loops over all attached sets, not only the active ones, so sets left out of this sync are
  // reset to inactive.
  for (uint64_t s : session->attachedSets) {
    const auto* set = static_cast<const ActionSet*>(Find(s, Kind::ActionSet));
    if (set == nullptr) continue;
    const bool setActive = focused && std::find(active.begin(), active.end(), s) != active.end();
    for (uint64_t a : set->actions) {
      const auto* action = static_cast<const Action*>(Find(a, Kind::Action));
      if (action == nullptr) continue;
      // Slot 0 is the left hand, slot 1 the right hand and slot 2 either hand. All three start
      // default-constructed and stay inactive unless a binding accepts.
      ActionState fresh[3];
      for (int hand = 0; hand < 2 && setActive; ++hand) {
        ForEachBinding(session, action, hand, [&](XrPath, std::string_view component) {
          const Source source = Evaluate(session->rig, hand, component);
          // A state becomes active as soon as any binding of a matching type exists, even when its
          // value is zero or false. Each binding feeds its hand's slot and the combined slot.
          if (Accumulate(action->type, source, &fresh[hand])) fresh[hand].active = true;
          if (Accumulate(action->type, source, &fresh[2])) fresh[2].active = true;
        });
      }
      // operator[] creates the three slots on an action's first sync.
      std::array<ActionState, 3>& states = session->actionStates[a];
      for (int k = 0; k < 3; ++k) {
        ActionState& old = states[k];
        // changed needs the state active now and at the previous sync, plus a differing value. A
        // state that just became active never reports changed.
        fresh[k].changed = fresh[k].active && old.active &&
                           (fresh[k].boolValue != old.boolValue ||
                            fresh[k].floatValue != old.floatValue ||
                            fresh[k].vectorValue.x != old.vectorValue.x ||
                            fresh[k].vectorValue.y != old.vectorValue.y);
        // lastChange moves to now on a change or on becoming active. For example, a trigger first
        // bound at this sync gets lastChange now with changed false. Otherwise the old time is
        // kept.
        fresh[k].lastChange = fresh[k].changed || (fresh[k].active && !old.active) ? now
                                                                                   : old.lastChange;
        old = fresh[k];
      }
    }
  }
  session->activeSets = std::move(active);
  // Not focused returns XR_SESSION_NOT_FOCUSED, a success code, after all states have been reset
  // to inactive.
  return focused ? XR_SUCCESS : XR_SESSION_NOT_FOCUSED;
}

// The state slot a get-info names, after the checks every state query makes.
XrResult ResolveState(XrSession handle, const XrActionStateGetInfo* info, const void* state,
                      XrStructureType stateType, XrActionType actionType, Session** session,
                      ActionState* out) {
  *session = Get<Session>(handle, Kind::Session);
  // Shared by the four state getters. It returns the slot stored by the last SyncActions and reads
  // nothing live from the rig. The checks run in this order, so a bad session wins over a bad info
  // or a type mismatch.
  if (*session == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_ACTION_STATE_GET_INFO || state == nullptr ||
      static_cast<const XrBaseInStructure*>(state)->type != stateType) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  const Action* action = Get<Action>(info->action, Kind::Action);
  if (action == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (action->type != actionType) return XR_ERROR_ACTION_TYPE_MISMATCH;
  if (!Attached(*session, action)) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
  if (info->subactionPath != XR_NULL_PATH &&
      PathText((*session)->instance, info->subactionPath) == nullptr) {
    return XR_ERROR_PATH_INVALID;
  }
  const int slot = StateSlot((*session)->instance, action, info->subactionPath);
  if (slot < 0) return XR_ERROR_PATH_UNSUPPORTED;
  const auto it = (*session)->actionStates.find(action->handle);
  *out = slot < 3 && it != (*session)->actionStates.end() ? it->second[slot] : ActionState{};
  return XR_SUCCESS;
}

// The value, changed flag, time and activity all come from the last SyncActions.
XrResult XRAPI_CALL GetActionStateBoolean(XrSession handle, const XrActionStateGetInfo* info,
                                          XrActionStateBoolean* state) {
  std::lock_guard<std::mutex> lock(Lock());
  Session* session = nullptr;
  ActionState s;
  const XrResult r = ResolveState(handle, info, state, XR_TYPE_ACTION_STATE_BOOLEAN,
                                  XR_ACTION_TYPE_BOOLEAN_INPUT, &session, &s);
  if (XR_FAILED(r)) return r;
  state->currentState = s.boolValue ? XR_TRUE : XR_FALSE;
  state->changedSinceLastSync = s.changed ? XR_TRUE : XR_FALSE;
  state->lastChangeTime = s.lastChange;
  state->isActive = s.active ? XR_TRUE : XR_FALSE;
  return XR_SUCCESS;
}

XrResult XRAPI_CALL GetActionStateFloat(XrSession handle, const XrActionStateGetInfo* info,
                                        XrActionStateFloat* state) {
  std::lock_guard<std::mutex> lock(Lock());
  Session* session = nullptr;
  ActionState s;
  const XrResult r = ResolveState(handle, info, state, XR_TYPE_ACTION_STATE_FLOAT,
                                  XR_ACTION_TYPE_FLOAT_INPUT, &session, &s);
  if (XR_FAILED(r)) return r;
  state->currentState = s.floatValue;
  state->changedSinceLastSync = s.changed ? XR_TRUE : XR_FALSE;
  state->lastChangeTime = s.lastChange;
  state->isActive = s.active ? XR_TRUE : XR_FALSE;
  return XR_SUCCESS;
}

XrResult XRAPI_CALL GetActionStateVector2f(XrSession handle, const XrActionStateGetInfo* info,
                                           XrActionStateVector2f* state) {
  std::lock_guard<std::mutex> lock(Lock());
  Session* session = nullptr;
  ActionState s;
  const XrResult r = ResolveState(handle, info, state, XR_TYPE_ACTION_STATE_VECTOR2F,
                                  XR_ACTION_TYPE_VECTOR2F_INPUT, &session, &s);
  if (XR_FAILED(r)) return r;
  state->currentState = s.vectorValue;
  state->changedSinceLastSync = s.changed ? XR_TRUE : XR_FALSE;
  state->lastChangeTime = s.lastChange;
  state->isActive = s.active ? XR_TRUE : XR_FALSE;
  return XR_SUCCESS;
}

// Pose actions report only activity; the pose itself is read through an action space.
XrResult XRAPI_CALL GetActionStatePose(XrSession handle, const XrActionStateGetInfo* info,
                                       XrActionStatePose* state) {
  std::lock_guard<std::mutex> lock(Lock());
  Session* session = nullptr;
  ActionState s;
  const XrResult r = ResolveState(handle, info, state, XR_TYPE_ACTION_STATE_POSE,
                                  XR_ACTION_TYPE_POSE_INPUT, &session, &s);
  if (XR_FAILED(r)) return r;
  state->isActive = s.active ? XR_TRUE : XR_FALSE;
  return XR_SUCCESS;
}

// Performs the same checks as ResolveState, for vibration actions, without a state structure. It
// hands back the session, action and slot for the haptic calls.
XrResult HapticTarget(XrSession handle, const XrHapticActionInfo* info, Session** session,
                      const Action** action, int* slot) {
  *session = Get<Session>(handle, Kind::Session);
  if (*session == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_HAPTIC_ACTION_INFO) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  *action = Get<Action>(info->action, Kind::Action);
  if (*action == nullptr) return XR_ERROR_HANDLE_INVALID;
  if ((*action)->type != XR_ACTION_TYPE_VIBRATION_OUTPUT) return XR_ERROR_ACTION_TYPE_MISMATCH;
  if (!Attached(*session, *action)) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
  if (info->subactionPath != XR_NULL_PATH &&
      PathText((*session)->instance, info->subactionPath) == nullptr) {
    return XR_ERROR_PATH_INVALID;
  }
  *slot = StateSlot((*session)->instance, *action, info->subactionPath);
  if (*slot < 0) return XR_ERROR_PATH_UNSUPPORTED;
  return XR_SUCCESS;
}

XrResult XRAPI_CALL ApplyHapticFeedback(XrSession handle, const XrHapticActionInfo* info,
                                        const XrHapticBaseHeader* feedback) {
  std::lock_guard<std::mutex> lock(Lock());
  Session* session = nullptr;
  const Action* action = nullptr;
  int slot = 0;
  // No device vibrates here. A pulse is only counted in hapticPulses and logged.
  if (const XrResult r = HapticTarget(handle, info, &session, &action, &slot); XR_FAILED(r)) {
    return r;
  }
  // The feedback structure is checked only after the action and path have been accepted.
  if (feedback == nullptr || feedback->type != XR_TYPE_HAPTIC_VIBRATION) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  // Outside focus the pulse is neither counted nor logged.
  if (session->state != XR_SESSION_STATE_FOCUSED) return XR_SESSION_NOT_FOCUSED;
  // This cast relies on the type check above.
  const auto* vibration = reinterpret_cast<const XrHapticVibration*>(feedback);
  ++session->hapticPulses;
  // Slot 0 and slot 1 name a hand. The null subaction path, slot 2, is logged as both hands.
  Log(LogLevel::Info, "Haptic pulse %u on %s: amplitude %.2f, %lld ns, %.0f Hz",
      session->hapticPulses, slot == 0 ? "the left hand" : slot == 1 ? "the right hand"
                                                                      : "both hands",
      double(vibration->amplitude), static_cast<long long>(vibration->duration),
      double(vibration->frequency));
  return XR_SUCCESS;
}

// Nothing is held between pulses, so stopping only validates the target and reports focus.
XrResult XRAPI_CALL StopHapticFeedback(XrSession handle, const XrHapticActionInfo* info) {
  std::lock_guard<std::mutex> lock(Lock());
  Session* session = nullptr;
  const Action* action = nullptr;
  int slot = 0;
  if (const XrResult r = HapticTarget(handle, info, &session, &action, &slot); XR_FAILED(r)) {
    return r;
  }
  return session->state == XR_SESSION_STATE_FOCUSED ? XR_SUCCESS : XR_SESSION_NOT_FOCUSED;
}

// ------------------------------------------------------------ sources and names

XrResult XRAPI_CALL EnumerateBoundSourcesForAction(
    XrSession handle, const XrBoundSourcesForActionEnumerateInfo* info, uint32_t capacity,
    uint32_t* countOutput, XrPath* sources) {
  std::lock_guard<std::mutex> lock(Lock());
  Session* session = Get<Session>(handle, Kind::Session);
  if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_BOUND_SOURCES_FOR_ACTION_ENUMERATE_INFO) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  const Action* action = Get<Action>(info->action, Kind::Action);
  if (action == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (!Attached(session, action)) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
  // Collects distinct binding paths, left hand's first. A path bound for both hands appears once.
  std::vector<XrPath> bound;
  for (int hand = 0; hand < 2; ++hand) {
    ForEachBinding(session, action, hand, [&](XrPath path, std::string_view) {
      if (std::find(bound.begin(), bound.end(), path) == bound.end()) bound.push_back(path);
    });
  }
  return EnumerateInto(bound.data(), uint32_t(bound.size()), capacity, countOutput, sources);
}

// Turns a component into title-cased words. For example, "trackpad/click" becomes "Trackpad Click"
// and "thumb_rest" becomes "Thumb Rest".
std::string Words(std::string_view text) {
  std::string out;
  bool start = true;
  for (char c : text) {
    // Slashes and underscores become one space. A leading one adds nothing because out is still
    // empty, and runs of them collapse. Only ASCII lowercase letters after a separator are
    // capitalized.
    if (c == '/' || c == '_') {
      if (!out.empty() && out.back() != ' ') out += ' ';
      start = true;
    } else {
      out += start && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
      start = false;
    }
  }
  return out;
}

XrResult XRAPI_CALL GetInputSourceLocalizedName(XrSession handle,
                                                const XrInputSourceLocalizedNameGetInfo* info,
                                                uint32_t capacity, uint32_t* countOutput,
                                                char* buffer) {
  std::lock_guard<std::mutex> lock(Lock());
  Session* session = Get<Session>(handle, Kind::Session);
  if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
  constexpr XrInputSourceLocalizedNameFlags kAll =
      XR_INPUT_SOURCE_LOCALIZED_NAME_USER_PATH_BIT |
      XR_INPUT_SOURCE_LOCALIZED_NAME_INTERACTION_PROFILE_BIT |
      XR_INPUT_SOURCE_LOCALIZED_NAME_COMPONENT_BIT;
  // whichComponents must be nonzero and hold only the three known bits.
  if (info == nullptr || info->type != XR_TYPE_INPUT_SOURCE_LOCALIZED_NAME_GET_INFO ||
      info->whichComponents == 0 || (info->whichComponents & ~kAll) != 0) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  // Names are available only after xrAttachSessionActionSets.
  if (!session->actionSetsAttached) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
  const std::string* path = PathText(session->instance, info->sourcePath);
  if (path == nullptr) return XR_ERROR_PATH_INVALID;
  std::string_view component;
  const int hand = SplitHand(*path, &component);
  // Only paths under a hand are named. Any other source path is unsupported.
  if (hand < 0) return XR_ERROR_PATH_UNSUPPORTED;
  std::string name;
  const auto add = [&](const std::string& part) {
    if (!name.empty()) name += ' ';
    name += part;
  };
  // Parts are joined with single spaces in the order user path, profile, component. For example,
  // "Left Hand Controller Trigger Value" when the hand has no known profile.
  if (info->whichComponents & XR_INPUT_SOURCE_LOCALIZED_NAME_USER_PATH_BIT) {
    add(hand == 0 ? "Left Hand" : "Right Hand");
  }
  if (info->whichComponents & XR_INPUT_SOURCE_LOCALIZED_NAME_INTERACTION_PROFILE_BIT) {
    // Falls back to "Controller" when the hand's profile path has no text or names no known
    // profile.
    const std::string* profile = PathText(session->instance, session->profile[hand]);
    const Profile* p = profile != nullptr ? FindProfile(*profile) : nullptr;
    add(p != nullptr ? p->localizedName : "Controller");
  }
  if (info->whichComponents & XR_INPUT_SOURCE_LOCALIZED_NAME_COMPONENT_BIT) {
    // Drops everything up to the component's first slash, so "input/trigger/value" is named from
    // "trigger/value".
    const size_t slash = component.find('/');
    add(Words(slash == std::string_view::npos ? component : component.substr(slash + 1)));
  }
  return EnumerateString(name, capacity, countOutput, buffer);
}

// Unlike the state queries, creating an action space does not require the action's set to be
// attached.
XrResult XRAPI_CALL CreateActionSpace(XrSession handle, const XrActionSpaceCreateInfo* info,
                                      XrSpace* out) {
  std::lock_guard<std::mutex> lock(Lock());
  Session* session = Get<Session>(handle, Kind::Session);
  if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || out == nullptr || info->type != XR_TYPE_ACTION_SPACE_CREATE_INFO) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  const Action* action = Get<Action>(info->action, Kind::Action);
  if (action == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (action->type != XR_ACTION_TYPE_POSE_INPUT) return XR_ERROR_ACTION_TYPE_MISMATCH;
  if (info->subactionPath != XR_NULL_PATH &&
      PathText(session->instance, info->subactionPath) == nullptr) {
    return XR_ERROR_PATH_INVALID;
  }
  if (StateSlot(session->instance, action, info->subactionPath) < 0) {
    return XR_ERROR_PATH_UNSUPPORTED;
  }
  // The offset orientation must be a unit quaternion, or the space is refused with
  // XR_ERROR_POSE_INVALID.
  if (!UnitQuaternion(info->poseInActionSpace.orientation)) return XR_ERROR_POSE_INVALID;
  auto space = std::make_unique<Space>();
  space->session = session;
  space->isAction = true;
  space->action = action->handle;
  space->subaction = info->subactionPath;
  space->offset = info->poseInActionSpace;
  // The space is owned by the registry and listed in session->spaces under its id.
  const uint64_t id = Register(std::move(space));
  session->spaces.push_back(id);
  *out = ToHandle<XrSpace>(id);
  return XR_SUCCESS;
}

}  // namespace

// Applies, in order, every timeline command whose frame is at or before the session's frameIndex.
// nextCommand persists across calls, so each command runs once. The loop stops at the first future
// command, so commands must be sorted by frame.
void AdvanceRig(Session* session) {
  const std::vector<sim::TimelineCommand>& commands = session->instance->timeline.commands;
  Rig& rig = session->rig;
  for (; session->nextCommand < commands.size() &&
         commands[session->nextCommand].frame <= session->frameIndex;
       ++session->nextCommand) {
    const sim::TimelineCommand& command = commands[session->nextCommand];
    const uint32_t device = command.device;
    // Devices 1 and 2 are the left and right hand. Device 0 and anything above 2 give no hand, so
    // button and trigger commands for them are dropped.
    const int hand = int(device) - 1;
    switch (command.kind) {
      case sim::TimelineCommand::Kind::Pose:
        // Pose and validity are kept for devices 0 to 2 only. Higher device numbers are ignored.
        if (device < 3) rig.pose[device] = command.pose;
        break;
      case sim::TimelineCommand::Kind::Valid:
        if (device < 3) rig.valid[device] = true;
        break;
      case sim::TimelineCommand::Kind::Invalid:
        if (device < 3) rig.valid[device] = false;
        break;
      case sim::TimelineCommand::Kind::Trigger:
        if (hand == 0 || hand == 1) rig.trigger[hand] = command.value;
        break;
      case sim::TimelineCommand::Kind::Press:
        // Press and release set and clear single bits. Pressing an already-pressed button changes
        // nothing.
        if (hand == 0 || hand == 1) rig.pressed[hand] |= ButtonMaskFromId(command.button);
        break;
      case sim::TimelineCommand::Kind::Release:
        if (hand == 0 || hand == 1) rig.pressed[hand] &= ~ButtonMaskFromId(command.button);
        break;
      case sim::TimelineCommand::Kind::Capture: {
        // Any eye other than Eye_Right captures the left image. The capture records the frame it
        // was requested on.
        const int eye = command.eye == Eye_Right ? 1 : 0;
        session->captures[eye] = {true, session->frameIndex, command.path};
        break;
      }
      case sim::TimelineCommand::Kind::Quit: StopSession(session, "the timeline's quit"); break;
    }
  }
}

// Returns the world pose of the hand a pose action is bound to, or false. A null subaction tries
// the left hand, then the right, and the first bound hand wins.
bool ActionPoseInWorld(const Session* session, const Action* action, XrPath subaction,
                       XrPosef* out) {
  if (action == nullptr || !Attached(session, action)) return false;
  const int slot = StateSlot(session->instance, action, subaction);
  for (int hand = 0; hand < 2; ++hand) {
    // Slot 3 and the -1 of an unknown path match no hand, so the result is false.
    if (slot != 2 && slot != hand) continue;
    bool bound = false;
    ForEachBinding(session, action, hand, [&](XrPath, std::string_view component) {
      // A hand counts as bound when any of its components for this action evaluates to a pose.
      bound = bound || Evaluate(session->rig, hand, component).type == Source::kPose;
    });
    if (bound) {
      // Rig slots are indexed 1 + hand, matching AdvanceRig's device numbering. An invalid pose
      // gives false rather than a stale pose.
      if (!session->rig.valid[1 + hand]) return false;
      *out = FromSimPose(session->rig.pose[1 + hand]);
      // With the instance's badRightPose flag set, the right hand reports an all-zero, non-unit
      // orientation.
      if (hand == 1 && session->instance->faults.badRightPose) out->orientation = {0, 0, 0, 0};
      return true;
    }
  }
  return false;
}

// These entry points become reachable only once they are entered into the table here.
void AddActionStateFunctions(FunctionTable* table) {
  XRSIM_ADD(table, SyncActions);
  XRSIM_ADD(table, GetActionStateBoolean);
  XRSIM_ADD(table, GetActionStateFloat);
  XRSIM_ADD(table, GetActionStateVector2f);
  XRSIM_ADD(table, GetActionStatePose);
  XRSIM_ADD(table, ApplyHapticFeedback);
  XRSIM_ADD(table, StopHapticFeedback);
  XRSIM_ADD(table, EnumerateBoundSourcesForAction);
  XRSIM_ADD(table, GetInputSourceLocalizedName);
  XRSIM_ADD(table, CreateActionSpace);
}

}  // namespace vr::xrsim
