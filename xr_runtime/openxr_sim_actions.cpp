// Actions of the OpenXR simulated headset: action sets, actions, suggested bindings, attaching
// the sets to a session and the interaction profile each hand then presents.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/log.h"
#include "xr_runtime/openxr_sim_bindings.h"
#include "xr_runtime/openxr_sim_internal.h"
#include "xr_runtime/openxr_sim_profile_paths.h"

namespace vr::xrsim {
namespace {

// Action set and action names become path components: empty or unterminated names are invalid
// names, anything else that is no well-formed component is a path format error.
XrResult CheckName(const char* name, size_t capacity) {
  // strnlen reaching capacity means no terminator fits in the buffer. That case and the empty name
  // are name errors.
  const size_t n = strnlen(name, capacity);
  if (n == 0 || n == capacity) return XR_ERROR_NAME_INVALID;
  std::string path(1, '/');
  path.append(name, n);
  // The name is prefixed with a slash and must form one well-formed component. For example,
  // "gameplay" becomes "/gameplay", while a name with a slash in it is a path format error.
  return path.find('/', 1) == std::string::npos && WellFormedPath(path)
             ? XR_SUCCESS
             : XR_ERROR_PATH_FORMAT_INVALID;
}

// Same length rule as CheckName, with no path format check.
bool ValidLocalizedName(const char* name, size_t capacity) {
  const size_t n = strnlen(name, capacity);
  return n > 0 && n < capacity;
}

// -------------------------------------------------------------- action sets

XrResult XRAPI_CALL CreateActionSet(XrInstance handle, const XrActionSetCreateInfo* info,
                                    XrActionSet* out) {
  std::lock_guard<std::mutex> lock(Lock());
  Instance* instance = Get<Instance>(handle, Kind::Instance);
  if (instance == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || out == nullptr || info->type != XR_TYPE_ACTION_SET_CREATE_INFO) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  if (const XrResult r = CheckName(info->actionSetName, XR_MAX_ACTION_SET_NAME_SIZE);
      XR_FAILED(r)) {
    return r;
  }
  if (!ValidLocalizedName(info->localizedActionSetName, XR_MAX_LOCALIZED_ACTION_SET_NAME_SIZE)) {
    return XR_ERROR_LOCALIZED_NAME_INVALID;
  }
  // Both names must be unique among the instance's live sets. For each existing set, the internal
  // name is compared before the localized one.
  for (uint64_t s : instance->actionSets) {
    const auto* other = static_cast<const ActionSet*>(Find(s, Kind::ActionSet));
    if (other == nullptr) continue;
    if (other->name == info->actionSetName) return XR_ERROR_NAME_DUPLICATED;
    if (other->localizedName == info->localizedActionSetName) {
      return XR_ERROR_LOCALIZED_NAME_DUPLICATED;
    }
  }
  auto set = std::make_unique<ActionSet>();
  set->instance = instance;
  set->name = info->actionSetName;
  set->localizedName = info->localizedActionSetName;
  set->priority = info->priority;
  const uint64_t id = Register(std::move(set));
  instance->actionSets.push_back(id);
  *out = ToHandle<XrActionSet>(id);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL DestroyActionSet(XrActionSet handle) {
  std::lock_guard<std::mutex> lock(Lock());
  ActionSet* set = Get<ActionSet>(handle, Kind::ActionSet);
  if (set == nullptr) return XR_ERROR_HANDLE_INVALID;
  // Also unregisters every action of the set.
  DestroyActionSetObject(set);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL CreateAction(XrActionSet handle, const XrActionCreateInfo* info,
                                 XrAction* out) {
  std::lock_guard<std::mutex> lock(Lock());
  ActionSet* set = Get<ActionSet>(handle, Kind::ActionSet);
  if (set == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || out == nullptr || info->type != XR_TYPE_ACTION_CREATE_INFO ||
      (info->countSubactionPaths > 0 && info->subactionPaths == nullptr)) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  // Actions can no longer be added once the set is attached to a session.
  if (set->attached) return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
  // Only the five action types the runtime evaluates are accepted. Any other value is a validation
  // failure.
  switch (info->actionType) {
    case XR_ACTION_TYPE_BOOLEAN_INPUT:
    case XR_ACTION_TYPE_FLOAT_INPUT:
    case XR_ACTION_TYPE_VECTOR2F_INPUT:
    case XR_ACTION_TYPE_POSE_INPUT:
    case XR_ACTION_TYPE_VIBRATION_OUTPUT: break;
    default: return XR_ERROR_VALIDATION_FAILURE;
  }
  if (const XrResult r = CheckName(info->actionName, XR_MAX_ACTION_NAME_SIZE); XR_FAILED(r)) {
    return r;
  }
  if (!ValidLocalizedName(info->localizedActionName, XR_MAX_LOCALIZED_ACTION_NAME_SIZE)) {
    return XR_ERROR_LOCALIZED_NAME_INVALID;
  }
  for (uint64_t a : set->actions) {
    const auto* other = static_cast<const Action*>(Find(a, Kind::Action));
    if (other == nullptr) continue;
    if (other->name == info->actionName) return XR_ERROR_NAME_DUPLICATED;
    if (other->localizedName == info->localizedActionName) {
      return XR_ERROR_LOCALIZED_NAME_DUPLICATED;
    }
  }
  std::vector<XrPath> subactions;
  // Each subaction path must have text and be one of the four top-level user paths. Repeating a
  // path is also unsupported.
  for (uint32_t i = 0; i < info->countSubactionPaths; ++i) {
    const XrPath p = info->subactionPaths[i];
    const std::string* text = PathText(set->instance, p);
    if (text == nullptr) return XR_ERROR_PATH_INVALID;
    if (*text != "/user/hand/left" && *text != "/user/hand/right" && *text != "/user/head" &&
        *text != "/user/gamepad") {
      return XR_ERROR_PATH_UNSUPPORTED;
    }
    if (std::find(subactions.begin(), subactions.end(), p) != subactions.end()) {
      return XR_ERROR_PATH_UNSUPPORTED;
    }
    subactions.push_back(p);
  }
  auto action = std::make_unique<Action>();
  action->set = set;
  action->name = info->actionName;
  action->localizedName = info->localizedActionName;
  action->type = info->actionType;
  action->subactionPaths = std::move(subactions);
  const uint64_t id = Register(std::move(action));
  set->actions.push_back(id);
  *out = ToHandle<XrAction>(id);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL DestroyAction(XrAction handle) {
  std::lock_guard<std::mutex> lock(Lock());
  Action* action = Get<Action>(handle, Kind::Action);
  if (action == nullptr) return XR_ERROR_HANDLE_INVALID;
  auto& list = action->set->actions;
  // Removes the action from its set's list before freeing its handle, so later scans of the set do
  // not meet it.
  list.erase(std::remove(list.begin(), list.end(), action->handle), list.end());
  Unregister(action->handle);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL SuggestInteractionProfileBindings(
    XrInstance handle, const XrInteractionProfileSuggestedBinding* info) {
  std::lock_guard<std::mutex> lock(Lock());
  Instance* instance = Get<Instance>(handle, Kind::Instance);
  if (instance == nullptr) return XR_ERROR_HANDLE_INVALID;
  // An empty suggestion is a validation failure rather than a way to clear a profile.
  if (info == nullptr || info->type != XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING ||
      info->countSuggestedBindings == 0 || info->suggestedBindings == nullptr) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  const std::string* profilePath = PathText(instance, info->interactionProfile);
  if (profilePath == nullptr) return XR_ERROR_PATH_INVALID;
  // The path must name an interaction profile the runtime knows.
  if (!IsInteractionProfile(*profilePath)) return XR_ERROR_PATH_UNSUPPORTED;
  std::vector<Binding> bindings;
  for (uint32_t i = 0; i < info->countSuggestedBindings; ++i) {
    const XrActionSuggestedBinding& b = info->suggestedBindings[i];
    const Action* action = Get<Action>(b.action, Kind::Action);
    if (action == nullptr) return XR_ERROR_HANDLE_INVALID;
    // Every action must belong to this instance and to a set not yet attached.
    if (action->set->instance != instance) return XR_ERROR_VALIDATION_FAILURE;
    if (action->set->attached) return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
    const std::string* path = PathText(instance, b.binding);
    if (path == nullptr) return XR_ERROR_PATH_INVALID;
    // Each binding must exist on the suggested profile. The first one that does not is logged and
    // fails the whole call.
    if (!ProfileHasBinding(*profilePath, *path)) {
      Log(LogLevel::Error, "xrSuggestInteractionProfileBindings: %s has no %s",
          profilePath->c_str(), path->c_str());
      return XR_ERROR_PATH_UNSUPPORTED;
    }
    bindings.push_back({action->handle, b.binding});
  }
  // Bindings are built locally first, so a failing call leaves the earlier suggestion intact. A
  // successful call replaces all earlier bindings for this profile.
  instance->suggested[info->interactionProfile] = std::move(bindings);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL AttachSessionActionSets(XrSession handle,
                                            const XrSessionActionSetsAttachInfo* info) {
  std::lock_guard<std::mutex> lock(Lock());
  Session* session = Get<Session>(handle, Kind::Session);
  if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO ||
      info->countActionSets == 0 || info->actionSets == nullptr) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  // Attaching happens at most once per session.
  if (session->actionSetsAttached) return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
  std::vector<ActionSet*> sets;
  // All handles are resolved before any set is marked, so one bad handle leaves nothing attached.
  for (uint32_t i = 0; i < info->countActionSets; ++i) {
    ActionSet* set = Get<ActionSet>(info->actionSets[i], Kind::ActionSet);
    if (set == nullptr) return XR_ERROR_HANDLE_INVALID;
    sets.push_back(set);
  }
  for (ActionSet* set : sets) {
    // Marking the set attached is what later makes CreateAction and
    // SuggestInteractionProfileBindings refuse it.
    set->attached = true;
    session->attachedSets.push_back(set->handle);
  }
  session->actionSetsAttached = true;  // the hands take their profiles in xrSyncActions
  return XR_SUCCESS;
}

XrResult XRAPI_CALL GetCurrentInteractionProfile(XrSession handle, XrPath topLevelUserPath,
                                                 XrInteractionProfileState* state) {
  std::lock_guard<std::mutex> lock(Lock());
  Session* session = Get<Session>(handle, Kind::Session);
  if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (state == nullptr || state->type != XR_TYPE_INTERACTION_PROFILE_STATE) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  if (!session->actionSetsAttached) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
  const std::string* path = PathText(session->instance, topLevelUserPath);
  if (path == nullptr) return XR_ERROR_PATH_INVALID;
  // A hand reports the profile last chosen by SyncActions.
  if (*path == kHandPrefix[0] || *path == kHandPrefix[1]) {
    state->interactionProfile = session->profile[*path == kHandPrefix[0] ? 0 : 1];
    return XR_SUCCESS;
  }
  // These top-level paths are accepted but never have a profile.
  if (*path == "/user/head" || *path == "/user/gamepad" || *path == "/user/treadmill") {
    state->interactionProfile = XR_NULL_PATH;
    return XR_SUCCESS;
  }
  return XR_ERROR_PATH_UNSUPPORTED;
}

}  // namespace

// Each action handle is unregistered before the set is removed from the instance list and
// unregistered itself.
void DestroyActionSetObject(ActionSet* set) {
  for (uint64_t a : set->actions) Unregister(a);
  auto& list = set->instance->actionSets;
  list.erase(std::remove(list.begin(), list.end(), set->handle), list.end());
  Unregister(set->handle);
}

// These entry points become reachable only once they are entered into the table here.
void AddActionFunctions(FunctionTable* table) {
  XRSIM_ADD(table, CreateActionSet);
  XRSIM_ADD(table, DestroyActionSet);
  XRSIM_ADD(table, CreateAction);
  XRSIM_ADD(table, DestroyAction);
  XRSIM_ADD(table, SuggestInteractionProfileBindings);
  XRSIM_ADD(table, AttachSessionActionSets);
  XRSIM_ADD(table, GetCurrentInteractionProfile);
}

}  // namespace vr::xrsim
