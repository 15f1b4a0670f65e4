// The allowlist of OpenXR 1.0's interaction profiles: for each profile, its top level user paths
// and the components under them. Paths added later (by OpenXR 1.1 or by extensions) are not
// here, as the 1.0 runtime must refuse them.
#include "xr_runtime/openxr_sim_profile_paths.h"

#include <algorithm>
#include <vector>

namespace vr::xrsim {
namespace {

using Components = std::vector<std::string_view>;

// One top level user path and the components allowed under it, written relative to it without a
// leading slash.
struct UserPath {
  std::string_view path;
  Components components;
};

// A profile's full name and each top level user path it has; most list both hands, vive_pro only
// /user/head and xbox_controller only /user/gamepad.
struct ProfilePaths {
  std::string_view profile;
  std::vector<UserPath> users;
};

// Compared byte for byte against the start of each binding in ProfileHasBinding.
constexpr std::string_view kLeft = "/user/hand/left", kRight = "/user/hand/right";

// a is taken by value and returned with b appended, so the shared list is left unchanged;
// touch_controller uses it to give each hand its own buttons plus touchBoth.
Components Join(Components a, const Components& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Two user paths, left then right, with identical component lists.
std::vector<UserPath> BothHands(const Components& components) {
  return {{kLeft, components}, {kRight, components}};
}

// Built on the first call by a static initializer, which C++ runs once even with concurrent
// callers; the string_views refer to string literals, so they stay valid for the life of the
// process.
const std::vector<ProfilePaths>& Profiles() {
  static const std::vector<ProfilePaths> profiles = [] {
    // Components both touch_controller hands have; each hand's own buttons are joined in front of
    // them below.
    const Components touchBoth = {
        "input/squeeze/value", "input/trigger/value", "input/trigger/touch", "input/thumbstick/x",
        "input/thumbstick/y", "input/thumbstick/click", "input/thumbstick/touch",
        "input/thumbrest/touch", "input/grip/pose", "input/aim/pose", "output/haptic"};
    return std::vector<ProfilePaths>{
        {"/interaction_profiles/khr/simple_controller",
         BothHands({"input/select/click", "input/menu/click", "input/grip/pose", "input/aim/pose",
                    "output/haptic"})},
        {"/interaction_profiles/google/daydream_controller",
         BothHands({"input/select/click", "input/trackpad/x", "input/trackpad/y",
                    "input/trackpad/click", "input/trackpad/touch", "input/grip/pose",
                    "input/aim/pose"})},
        {"/interaction_profiles/htc/vive_controller",
         BothHands({"input/system/click", "input/squeeze/click", "input/menu/click",
                    "input/trigger/click", "input/trigger/value", "input/trackpad/x",
                    "input/trackpad/y", "input/trackpad/click", "input/trackpad/touch",
                    "input/grip/pose", "input/aim/pose", "output/haptic"})},
        {"/interaction_profiles/htc/vive_pro",
         {{"/user/head",
           {"input/system/click", "input/volume_up/click", "input/volume_down/click",
            "input/mute_mic/click"}}}},
        {"/interaction_profiles/microsoft/motion_controller",
         BothHands({"input/menu/click", "input/squeeze/click", "input/trigger/value",
                    "input/thumbstick/x", "input/thumbstick/y", "input/thumbstick/click",
                    "input/trackpad/x", "input/trackpad/y", "input/trackpad/click",
                    "input/trackpad/touch", "input/grip/pose", "input/aim/pose",
                    "output/haptic"})},
        {"/interaction_profiles/microsoft/xbox_controller",
         {{"/user/gamepad",
           {"input/menu/click", "input/view/click", "input/a/click", "input/b/click",
            "input/x/click", "input/y/click", "input/dpad_down/click", "input/dpad_right/click",
            "input/dpad_up/click", "input/dpad_left/click", "input/shoulder_left/click",
            "input/shoulder_right/click", "input/thumbstick_left/click",
            "input/thumbstick_right/click", "input/trigger_left/value",
            "input/trigger_right/value", "input/thumbstick_left/x", "input/thumbstick_left/y",
            "input/thumbstick_right/x", "input/thumbstick_right/y", "output/haptic_left",
            "output/haptic_right", "output/haptic_left_trigger",
            "output/haptic_right_trigger"}}}},
        {"/interaction_profiles/oculus/go_controller",
         BothHands({"input/system/click", "input/trigger/click", "input/back/click",
                    "input/trackpad/x", "input/trackpad/y", "input/trackpad/click",
                    "input/trackpad/touch", "input/grip/pose", "input/aim/pose"})},
        {"/interaction_profiles/oculus/touch_controller",
         {{kLeft, Join({"input/x/click", "input/x/touch", "input/y/click", "input/y/touch",
                        "input/menu/click"},
                       touchBoth)},
          {kRight, Join({"input/a/click", "input/a/touch", "input/b/click", "input/b/touch",
                         "input/system/click"},
                        touchBoth)}}},
        {"/interaction_profiles/valve/index_controller",
         BothHands({"input/system/click", "input/system/touch", "input/a/click", "input/a/touch",
                    "input/b/click", "input/b/touch", "input/squeeze/value",
                    "input/squeeze/force", "input/trigger/click", "input/trigger/value",
                    "input/trigger/touch", "input/thumbstick/x", "input/thumbstick/y",
                    "input/thumbstick/click", "input/thumbstick/touch", "input/trackpad/x",
                    "input/trackpad/y", "input/trackpad/force", "input/trackpad/touch",
                    "input/grip/pose", "input/aim/pose", "output/haptic"})},
    };
  }();
  return profiles;
}

// Linear search with exact comparison: there is no case folding, and a trailing slash makes a name
// unknown.
const ProfilePaths* Find(std::string_view profile) {
  for (const ProfilePaths& p : Profiles()) {
    if (p.profile == profile) return &p;
  }
  return nullptr;
}

// "input/trigger" names the identifier of "input/trigger/value": two parts, the second one the
// start of a component.
bool NamesComponent(const Components& components, std::string_view rest) {
  // A full component such as input/trigger/value matches as listed.
  if (std::find(components.begin(), components.end(), rest) != components.end()) return true;
  // Otherwise rest has to be exactly two parts: input has no slash and input/trigger/value/x has
  // two, so both fail here.
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos || rest.find('/', slash + 1) != std::string_view::npos) {
    return false;
  }
  // The identifier then has to be a whole leading part of some component: input/trigger matches
  // input/trigger/value because the character after it is a slash, while input/trig fails there on
  // g.
  return std::any_of(components.begin(), components.end(), [&](std::string_view c) {
    return c.size() > rest.size() && c.substr(0, rest.size()) == rest && c[rest.size()] == '/';
  });
}

}  // namespace

// True only for a profile name listed exactly.
bool IsInteractionProfile(std::string_view profile) { return Find(profile) != nullptr; }

// With /user/hand/left/input/select/click under simple_controller, the 15-character user path
// matches, character 15 is the slash, and input/select/click goes on to NamesComponent.
bool ProfileHasBinding(std::string_view profile, std::string_view binding) {
  const ProfilePaths* p = Find(profile);
  if (p == nullptr) return false;
  for (const UserPath& user : p->users) {
    // The length check rejects a binding that ends right after the slash, and requiring the slash
    // keeps /user/hand/left from matching a longer name such as /user/hand/leftx.
    if (binding.size() > user.path.size() + 1 && binding.substr(0, user.path.size()) == user.path &&
        binding[user.path.size()] == '/') {
      // The first user path that prefixes the binding decides; later ones are not tried.
      return NamesComponent(user.components, binding.substr(user.path.size() + 1));
    }
  }
  // An unknown profile, or no user path of the profile prefixes the binding.
  return false;
}

}  // namespace vr::xrsim
