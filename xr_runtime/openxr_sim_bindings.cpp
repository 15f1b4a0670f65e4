// Interaction profiles of the OpenXR simulated headset: the ones its controllers present and which
// profile each hand presents once action sets are attached.
#include "xr_runtime/openxr_sim_bindings.h"

#include <algorithm>

namespace vr::xrsim {
namespace {

// The profiles the simulated controllers can present, in the order they are preferred: the
// controllers are trackpad wands, closest to the Vive's.
const std::vector<Profile>& PresentedProfiles() {
  static const std::vector<Profile> profiles = {
      {"/interaction_profiles/htc/vive_controller", "Vive Controller"},
      {"/interaction_profiles/valve/index_controller", "Index Controller"},
      {"/interaction_profiles/khr/simple_controller", "Simple Controller"},
  };
  return profiles;
}

}  // namespace

// Linear search over the presented profiles by exact string match. The returned pointer points
// into the function-local static vector, so it stays valid after the call.
const Profile* FindProfile(std::string_view path) {
  for (const Profile& p : PresentedProfiles()) {
    if (path == p.path) return &p;
  }
  return nullptr;
}

// Example: "/user/hand/right/input/trackpad" yields 1 with component "input/trackpad".
// "/user/hand/leftx" fails the '/' check, and "/user/hand/left/" fails the length check because
// nothing follows the slash; both return -1 and leave *component untouched.
int SplitHand(std::string_view path, std::string_view* component) {
  for (int hand = 0; hand < 2; ++hand) {
    const std::string_view prefix = kHandPrefix[hand];
    if (path.size() > prefix.size() + 1 && path.substr(0, prefix.size()) == prefix &&
        path[prefix.size()] == '/') {
      *component = path.substr(prefix.size() + 1);
      return hand;
    }
  }
  return -1;
}

bool ActionAllowsHand(const Instance* instance, const Action* action, int hand) {
  // An action declared without subaction paths may be bound on either hand.
  if (action->subactionPaths.empty()) return true;
  for (XrPath p : action->subactionPaths) {
    // Path ids with no text are skipped rather than matched.
    const std::string* text = PathText(instance, p);
    if (text != nullptr && *text == kHandPrefix[hand]) return true;
  }
  return false;
}

bool Attached(const Session* session, const Action* action) {
  // Both conditions must hold: the set is flagged attached, and its handle is in this session's
  // attachedSets. A null action counts as unattached.
  return action != nullptr && action->set->attached &&
         std::find(session->attachedSets.begin(), session->attachedSets.end(),
                   action->set->handle) != session->attachedSets.end();
}

// Recomputes each hand from scratch. The hand gets the first profile, in PresentedProfiles order,
// that has a suggested binding of an attached action under that hand; with none it gets
// XR_NULL_PATH. Returns true only when either hand's profile differs from before.
bool ChooseProfiles(Session* session) {
  const XrPath before[2] = {session->profile[0], session->profile[1]};
  for (int hand = 0; hand < 2; ++hand) {
    session->profile[hand] = XR_NULL_PATH;
    for (const Profile& profile : PresentedProfiles()) {
      const auto id = session->instance->pathIds.find(profile.path);
      // A profile path never interned as a path id cannot have suggested bindings.
      if (id == session->instance->pathIds.end()) continue;
      const auto it = session->instance->suggested.find(id->second);
      if (it == session->instance->suggested.end()) continue;
      const bool bindsHand =
          std::any_of(it->second.begin(), it->second.end(), [&](const Binding& b) {
            // A binding whose action handle no longer resolves gives null and does not count for
            // the hand.
            const auto* action = static_cast<const Action*>(Find(b.action, Kind::Action));
            std::string_view component;
            const std::string* text = PathText(session->instance, b.path);
            return action != nullptr && Attached(session, action) && text != nullptr &&
                   SplitHand(*text, &component) == hand;
          });
      if (bindsHand) {
        session->profile[hand] = id->second;
        break;
      }
    }
  }
  return session->profile[0] != before[0] || session->profile[1] != before[1];
}

}  // namespace vr::xrsim
