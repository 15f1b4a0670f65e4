#pragma once
// The interaction profiles of OpenXR 1.0 and the input and output paths each one has: what
// xrSuggestInteractionProfileBindings accepts, whether or not the simulated controllers present
// the profile.
#include <string_view>

namespace vr::xrsim {

// One of the interaction profiles OpenXR 1.0 defines.
bool IsInteractionProfile(std::string_view profile);
// The binding path is one of the profile's components (/user/hand/left/input/trigger/value) or
// the identifier of one, which leaves the component to the runtime (/user/hand/left/input/trigger).
bool ProfileHasBinding(std::string_view profile, std::string_view binding);

}  // namespace vr::xrsim
