// The simulated headset as an OpenXR runtime: the loader negotiation, xrGetInstanceProcAddr, the
// instance, the system, paths, strings and events. Sessions, frames and actions live in the
// files beside this one.
#include <openxr/openxr_reflection.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/log.h"
#include "sim_headset/sim_options.h"
#include "xr_runtime/openxr_sim_internal.h"

namespace vr::xrsim {
namespace {

// The loader's negotiation structures (published in the loader documentation; Debian's headers
// do not install them).
enum XrLoaderInterfaceStructs : int32_t {
  // The values tag the negotiation structures' structType fields; the negotiation at the end of
  // the file accepts only LOADER_INFO for the loader's structure and RUNTIME_REQUEST for the
  // request it fills.
  XR_LOADER_INTERFACE_STRUCT_UNINTIALIZED = 0,
  XR_LOADER_INTERFACE_STRUCT_LOADER_INFO = 1,
  XR_LOADER_INTERFACE_STRUCT_API_LAYER_REQUEST = 2,
  XR_LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST = 3,
};
// The negotiation compares these three constants for exact equality or range inclusion, so raising
// one changes which loaders are accepted.
constexpr uint32_t kLoaderInfoStructVersion = 1;
constexpr uint32_t kRuntimeInfoStructVersion = 1;
constexpr uint32_t kRuntimeInterfaceVersion = 1;

// What the loader offers: the interface and API version ranges it can work with. Its structSize
// must equal sizeof of this layout, so a field added or reordered here makes every negotiation
// fail.
struct XrNegotiateLoaderInfo {
  XrLoaderInterfaceStructs structType;
  uint32_t structVersion;
  size_t structSize;
  uint32_t minInterfaceVersion;
  uint32_t maxInterfaceVersion;
  XrVersion minApiVersion;
  XrVersion maxApiVersion;
};

// Filled in by the runtime on successful negotiation. Only the last three fields are written; the
// first three are checked as they arrive.
struct XrNegotiateRuntimeRequest {
  XrLoaderInterfaceStructs structType;
  uint32_t structVersion;
  size_t structSize;
  uint32_t runtimeInterfaceVersion;
  XrVersion runtimeApiVersion;
  PFN_xrGetInstanceProcAddr getInstanceProcAddr;
};

// Reported both as the runtime name and as the system name.
constexpr char kRuntimeName[] = "Loomwork simulated headset";
constexpr uint32_t kVendorId = 0x4C4D;  // "LM"

// Guards g_objects, g_nextHandle and the state of every registered object. The exported entry
// points take it for their whole body, and the shared helpers below assume it is already held.
std::mutex g_lock;
// Every live handle of any kind, keyed by its handle value. The map owns the objects, so erasing
// an entry destroys the object.
std::unordered_map<uint64_t, std::unique_ptr<Object>> g_objects;
// Handles are issued in increasing order and never reused, so a stale handle finds nothing rather
// than a newer object.
uint64_t g_nextHandle = 0x100;

// Declared ahead so GetInstanceProcAddr can consult the table that is built at the end of this
// namespace.
const FunctionTable& Functions();

// ------------------------------------------------------------------------ global

XrResult XRAPI_CALL EnumerateInstanceExtensionProperties(const char* layerName,
                                                         uint32_t capacity, uint32_t* countOutput,
                                                         XrExtensionProperties* properties) {
  // Only the runtime itself is enumerated: any named layer is reported as absent.
  if (layerName != nullptr && layerName[0] != '\0') {
    return XR_ERROR_API_LAYER_NOT_PRESENT;
  }
  // The two-call idiom: capacity 0 with a null array is a size query, and any nonzero capacity
  // needs an array.
  if (countOutput == nullptr || (capacity > 0 && properties == nullptr)) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  *countOutput = 1;
  // A size query stops here with countOutput already set to 1.
  if (capacity == 0) return XR_SUCCESS;
  // The caller's element must carry its type tag before it is written.
  if (properties[0].type != XR_TYPE_EXTENSION_PROPERTIES) return XR_ERROR_VALIDATION_FAILURE;
  // snprintf truncates to the fixed field and always terminates it.
  std::snprintf(properties[0].extensionName, XR_MAX_EXTENSION_NAME_SIZE, "%s",
                XR_KHR_OPENGL_ENABLE_EXTENSION_NAME);
  properties[0].extensionVersion = XR_KHR_opengl_enable_SPEC_VERSION;
  return XR_SUCCESS;
}

XrResult XRAPI_CALL EnumerateApiLayerProperties(uint32_t capacity, uint32_t* countOutput,
                                                XrApiLayerProperties* properties) {
  // No layers: a count of zero whatever the capacity.
  return EnumerateInto<XrApiLayerProperties>(nullptr, 0, capacity, countOutput, properties);
}

XrResult XRAPI_CALL CreateInstance(const XrInstanceCreateInfo* info, XrInstance* out) {
  // The order of these checks decides which error an application sees when several things are
  // wrong at once.
  if (info == nullptr || out == nullptr || info->type != XR_TYPE_INSTANCE_CREATE_INFO) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  const XrApplicationInfo& app = info->applicationInfo;
  // An application name that is empty, or whose first byte is the terminator, is rejected.
  if (strnlen(app.applicationName, XR_MAX_APPLICATION_NAME_SIZE) == 0) {
    return XR_ERROR_NAME_INVALID;
  }
  // Only API 1.0 is accepted, with any patch: 1.0.34 passes, while 1.1.0 and 2.0.0 both fail.
  if (XR_VERSION_MAJOR(app.apiVersion) != 1 || XR_VERSION_MINOR(app.apiVersion) != 0) {
    return XR_ERROR_API_VERSION_UNSUPPORTED;
  }
  // A null name array with a nonzero count would be dereferenced in the loop below.
  if (info->enabledExtensionCount > 0 && info->enabledExtensionNames == nullptr) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  // Built before the lock is taken; on any early return below the unique_ptr frees it and nothing
  // is registered.
  auto instance = std::make_unique<Instance>();
  // Every requested extension must be OpenGL enable; a single unknown name fails the whole
  // creation. Naming the OpenGL extension twice is harmless.
  for (uint32_t i = 0; i < info->enabledExtensionCount; ++i) {
    const char* name = info->enabledExtensionNames[i];
    if (name != nullptr && std::strcmp(name, XR_KHR_OPENGL_ENABLE_EXTENSION_NAME) == 0) {
      instance->glEnabled = true;
    } else {
      Log(LogLevel::Error, "OpenXR simulated headset: extension %.128s is not supported",
          name != nullptr ? name : "(null)");
      return XR_ERROR_EXTENSION_NOT_PRESENT;
    }
  }
  // strnlen bounds the copy to the fixed array even when the application did not terminate it.
  instance->applicationName.assign(app.applicationName,
                                   strnlen(app.applicationName, XR_MAX_APPLICATION_NAME_SIZE));
  // Options and the environment are read once per instance, so later changes to them do not reach
  // an existing instance.
  instance->options = sim::OptionsForStart();
  // ParseFaults resets the fault set first, so an unset or empty variable leaves every fault off
  // and still succeeds.
  if (!ParseFaults(std::getenv("LOOMWORK_XR_SIM_FAULT"), &instance->faults)) {
    return XR_ERROR_INITIALIZATION_FAILED;
  }
  // An empty timeline path means interactive control; a nonempty one that fails to load refuses
  // the instance rather than falling back.
  if (!instance->options.timelinePath.empty()) {
    if (sim::LoadTimeline(instance->options.timelinePath, &instance->timeline) !=
        sim::TimelineStatus::Ok) {
      return XR_ERROR_INITIALIZATION_FAILED;  // the timeline logged what is wrong
    }
    Log(LogLevel::Info, "OpenXR simulated headset: following %s (%zu commands)",
        instance->options.timelinePath.c_str(), instance->timeline.commands.size());
  } else {
    Log(LogLevel::Info,
        "OpenXR simulated headset: no timeline (LOOMWORK_VR_TIMELINE): the mouse and keyboard "
        "drive the controllers through the loomwork-xr-sim window");
  }
  // Only registration needs the global lock; the option and timeline loading above touch nothing
  // shared.
  std::lock_guard<std::mutex> lock(g_lock);
  Log(LogLevel::Info, "OpenXR simulated headset: instance for %s, eyes %ux%u, %s",
      instance->applicationName.c_str(), instance->options.eyeWidth, instance->options.eyeHeight,
      instance->options.paced ? "90 Hz" : "unpaced");
  *out = ToHandle<XrInstance>(Register(std::move(instance)));
  return XR_SUCCESS;
}

XrResult XRAPI_CALL GetInstanceProcAddr(XrInstance instance, const char* name,
                                        PFN_xrVoidFunction* function) {
  // Both pointers are checked before *function is cleared, so a null out-pointer is never written.
  if (function == nullptr || name == nullptr) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  *function = nullptr;
  // The string_view wraps the caller's terminated name; it is copied into a std::string for the
  // table lookups.
  const std::string_view n(name);
  // With no instance only the four global functions may be fetched; any other name gets
  // HANDLE_INVALID.
  if (instance == XR_NULL_HANDLE) {
    if (n == "xrEnumerateInstanceExtensionProperties" || n == "xrEnumerateApiLayerProperties" ||
        n == "xrCreateInstance" || n == "xrGetInstanceProcAddr") {
      *function = Functions().at(std::string(n)).function;
      return XR_SUCCESS;
    }
    return XR_ERROR_HANDLE_INVALID;
  }
  // The instance must be valid to decide whether OpenGL-only functions are visible.
  std::lock_guard<std::mutex> lock(g_lock);
  const Instance* owner = Get<Instance>(instance, Kind::Instance);
  if (owner == nullptr) return XR_ERROR_HANDLE_INVALID;
  // The name is matched exactly against the table keys, which carry the xr prefix.
  const auto it = Functions().find(std::string(n));
  // A function flagged needsOpenGl is hidden unless this instance enabled the OpenGL extension at
  // creation, as OpenXR requires for extension functions.
  if (it == Functions().end() || (it->second.needsOpenGl && !owner->glEnabled)) {
    return XR_ERROR_FUNCTION_UNSUPPORTED;
  }
  *function = it->second.function;
  return XR_SUCCESS;
}

// Destruction cascades: every session and action set the instance owns goes first, then the
// instance itself.
XrResult XRAPI_CALL DestroyInstance(XrInstance handle) {
  std::lock_guard<std::mutex> lock(g_lock);
  Instance* instance = Get<Instance>(handle, Kind::Instance);
  if (instance == nullptr) return XR_ERROR_HANDLE_INVALID;
  // Iterates over a copy because DestroySessionObject erases the handle from instance->sessions
  // while the loop runs.
  for (uint64_t s : std::vector<uint64_t>(instance->sessions)) {
    if (auto* session = static_cast<Session*>(Find(s, Kind::Session))) {
      DestroySessionObject(session);
    }
  }
  // Copied for the same reason; Find skips handles that are already gone.
  for (uint64_t a : std::vector<uint64_t>(instance->actionSets)) {
    if (auto* set = static_cast<ActionSet*>(Find(a, Kind::ActionSet))) {
      DestroyActionSetObject(set);
    }
  }
  // Erasing the map entry frees the Instance, so the instance pointer must not be used after this.
  Unregister(instance->handle);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL GetInstanceProperties(XrInstance handle, XrInstanceProperties* properties) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (Get<Instance>(handle, Kind::Instance) == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (properties == nullptr || properties->type != XR_TYPE_INSTANCE_PROPERTIES) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  // The runtime version is fixed at 1.0.0 here, independent of the API version reported during
  // negotiation.
  properties->runtimeVersion = XR_MAKE_VERSION(1, 0, 0);
  std::snprintf(properties->runtimeName, XR_MAX_RUNTIME_NAME_SIZE, "%s", kRuntimeName);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL PollEvent(XrInstance handle, XrEventDataBuffer* event) {
  std::lock_guard<std::mutex> lock(g_lock);
  Instance* instance = Get<Instance>(handle, Kind::Instance);
  if (instance == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (event == nullptr || event->type != XR_TYPE_EVENT_DATA_BUFFER) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  // An empty queue is a success code, not an error: the application polls until it gets
  // XR_EVENT_UNAVAILABLE.
  if (instance->events.empty()) return XR_EVENT_UNAVAILABLE;
  *event = instance->events.front();
  // Events are delivered oldest first and each only once.
  instance->events.pop_front();
  return XR_SUCCESS;
}

// ------------------------------------------------------------------- strings

#define XRSIM_RESULT_CASE(name, value) \
  case name: return #name;
// Maps a result to its enumerant name through the reflection header's X-macro list; values the
// header does not list yield null.
const char* ResultName(XrResult value) {
  switch (value) {
    // Expands to one case per XrResult enumerant, returning that enumerant's own name as a string.
    XR_LIST_ENUM_XrResult(XRSIM_RESULT_CASE)
    default: return nullptr;
  }
}
const char* StructureTypeName(XrStructureType value) {
  switch (value) {
    XR_LIST_ENUM_XrStructureType(XRSIM_RESULT_CASE)
    default: return nullptr;
  }
}
#undef XRSIM_RESULT_CASE

XrResult XRAPI_CALL ResultToString(XrInstance handle, XrResult value,
                                   char buffer[XR_MAX_RESULT_STRING_SIZE]) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (Get<Instance>(handle, Kind::Instance) == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (buffer == nullptr) return XR_ERROR_VALIDATION_FAILURE;
  // Known values print their enumerant name; unknown ones fall to the synthetic name below.
  if (const char* name = ResultName(value)) {
    std::snprintf(buffer, XR_MAX_RESULT_STRING_SIZE, "%s", name);
  } else {
    // A value's sign picks the word: an unlisted -999 prints XR_UNKNOWN_FAILURE_-999 and an
    // unlisted 7 prints XR_UNKNOWN_SUCCESS_7.
    std::snprintf(buffer, XR_MAX_RESULT_STRING_SIZE, "XR_UNKNOWN_%s_%d",
                  value >= 0 ? "SUCCESS" : "FAILURE", int(value));
  }
  return XR_SUCCESS;
}

XrResult XRAPI_CALL StructureTypeToString(XrInstance handle, XrStructureType value,
                                          char buffer[XR_MAX_STRUCTURE_NAME_SIZE]) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (Get<Instance>(handle, Kind::Instance) == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (buffer == nullptr) return XR_ERROR_VALIDATION_FAILURE;
  if (const char* name = StructureTypeName(value)) {
    std::snprintf(buffer, XR_MAX_STRUCTURE_NAME_SIZE, "%s", name);
  } else {
    std::snprintf(buffer, XR_MAX_STRUCTURE_NAME_SIZE, "XR_UNKNOWN_STRUCTURE_TYPE_%d",
                  int(value));
  }
  return XR_SUCCESS;
}

// --------------------------------------------------------------------- paths

XrResult XRAPI_CALL StringToPath(XrInstance handle, const char* text, XrPath* path) {
  std::lock_guard<std::mutex> lock(g_lock);
  Instance* instance = Get<Instance>(handle, Kind::Instance);
  if (instance == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (text == nullptr || path == nullptr) return XR_ERROR_VALIDATION_FAILURE;
  // strnlen stops at the limit, so a string of XR_MAX_PATH_LENGTH or more characters yields a view
  // exactly at the limit, which the next check rejects.
  const std::string_view view(text, strnlen(text, XR_MAX_PATH_LENGTH));
  // Malformed text is refused before interning, so only well-formed paths ever receive ids.
  if (view.size() >= XR_MAX_PATH_LENGTH || !WellFormedPath(view)) {
    return XR_ERROR_PATH_FORMAT_INVALID;
  }
  *path = InternPath(instance, view);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL PathToString(XrInstance handle, XrPath path, uint32_t capacity,
                                 uint32_t* countOutput, char* buffer) {
  std::lock_guard<std::mutex> lock(g_lock);
  Instance* instance = Get<Instance>(handle, Kind::Instance);
  if (instance == nullptr) return XR_ERROR_HANDLE_INVALID;
  // Null or never-issued path values give no text, hence XR_ERROR_PATH_INVALID.
  const std::string* text = PathText(instance, path);
  if (text == nullptr) return XR_ERROR_PATH_INVALID;
  return EnumerateString(*text, capacity, countOutput, buffer);
}

// -------------------------------------------------------------------- system

XrResult XRAPI_CALL GetSystem(XrInstance handle, const XrSystemGetInfo* info, XrSystemId* id) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (Get<Instance>(handle, Kind::Instance) == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || id == nullptr || info->type != XR_TYPE_SYSTEM_GET_INFO) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  // Only a head-mounted display is offered; its system id is the single constant used by every
  // system check.
  if (info->formFactor == XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY) {
    *id = kSystemId;
    return XR_SUCCESS;
  }
  return XR_ERROR_FORM_FACTOR_UNSUPPORTED;  // a handheld display, or one not known yet
}

XrResult XRAPI_CALL GetSystemProperties(XrInstance handle, XrSystemId system,
                                        XrSystemProperties* properties) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (Get<Instance>(handle, Kind::Instance) == nullptr) return XR_ERROR_HANDLE_INVALID;
  // Every system-taking call compares against the one id GetSystem hands out.
  if (system != kSystemId) return XR_ERROR_SYSTEM_INVALID;
  if (properties == nullptr || properties->type != XR_TYPE_SYSTEM_PROPERTIES) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  properties->systemId = kSystemId;
  properties->vendorId = kVendorId;
  std::snprintf(properties->systemName, XR_MAX_SYSTEM_NAME_SIZE, "%s", kRuntimeName);
  // The swapchain size limit is the same constant in both dimensions, the one the
  // view-configuration views report as their maximum image size.
  properties->graphicsProperties.maxSwapchainImageWidth = kMaxImageSide;
  properties->graphicsProperties.maxSwapchainImageHeight = kMaxImageSide;
  properties->graphicsProperties.maxLayerCount = kMaxLayerCount;
  properties->trackingProperties.orientationTracking = XR_TRUE;
  properties->trackingProperties.positionTracking = XR_TRUE;
  return XR_SUCCESS;
}

// Shared check for the view-configuration calls. Returns true for stereo and leaves *error
// untouched; otherwise sets *error and returns false.
bool StereoConfiguration(XrViewConfigurationType type, XrResult* error) {
  // Known configurations other than stereo (mono, quad, observer) get UNSUPPORTED; values this
  // switch does not name get VALIDATION_FAILURE.
  if (type == XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) return true;
  *error = type == XR_VIEW_CONFIGURATION_TYPE_PRIMARY_MONO ||
                   type == XR_VIEW_CONFIGURATION_TYPE_PRIMARY_QUAD_VARJO ||
                   type == XR_VIEW_CONFIGURATION_TYPE_SECONDARY_MONO_FIRST_PERSON_OBSERVER_MSFT
               ? XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED
               : XR_ERROR_VALIDATION_FAILURE;
  return false;
}

XrResult XRAPI_CALL EnumerateViewConfigurations(XrInstance handle, XrSystemId system,
                                                uint32_t capacity, uint32_t* countOutput,
                                                XrViewConfigurationType* types) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (Get<Instance>(handle, Kind::Instance) == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (system != kSystemId) return XR_ERROR_SYSTEM_INVALID;
  const XrViewConfigurationType stereo = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
  return EnumerateInto(&stereo, 1, capacity, countOutput, types);
}

XrResult XRAPI_CALL GetViewConfigurationProperties(XrInstance handle, XrSystemId system,
                                                   XrViewConfigurationType type,
                                                   XrViewConfigurationProperties* properties) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (Get<Instance>(handle, Kind::Instance) == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (system != kSystemId) return XR_ERROR_SYSTEM_INVALID;
  if (properties == nullptr || properties->type != XR_TYPE_VIEW_CONFIGURATION_PROPERTIES) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  XrResult error = XR_SUCCESS;
  if (!StereoConfiguration(type, &error)) return error;
  properties->viewConfigurationType = type;
  properties->fovMutable = XR_FALSE;
  return XR_SUCCESS;
}

XrResult XRAPI_CALL EnumerateViewConfigurationViews(XrInstance handle, XrSystemId system,
                                                    XrViewConfigurationType type,
                                                    uint32_t capacity, uint32_t* countOutput,
                                                    XrViewConfigurationView* views) {
  std::lock_guard<std::mutex> lock(g_lock);
  const Instance* instance = Get<Instance>(handle, Kind::Instance);
  if (instance == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (system != kSystemId) return XR_ERROR_SYSTEM_INVALID;
  XrResult error = XR_SUCCESS;
  if (!StereoConfiguration(type, &error)) return error;
  // Checks the type tags of the elements that will be written (at most two) before anything is
  // filled, so a bad tag leaves the array untouched.
  for (uint32_t i = 0; views != nullptr && i < std::min(capacity, 2u); ++i) {
    if (views[i].type != XR_TYPE_VIEW_CONFIGURATION_VIEW) return XR_ERROR_VALIDATION_FAILURE;
  }
  XrViewConfigurationView eye{};
  eye.type = XR_TYPE_VIEW_CONFIGURATION_VIEW;
  eye.recommendedImageRectWidth = instance->options.eyeWidth;
  eye.recommendedImageRectHeight = instance->options.eyeHeight;
  eye.maxImageRectWidth = kMaxImageSide;
  eye.maxImageRectHeight = kMaxImageSide;
  eye.recommendedSwapchainSampleCount = 1;
  eye.maxSwapchainSampleCount = 1;
  // Both eyes get identical recommendations, from the instance's options; samples are fixed at
  // one.
  const XrViewConfigurationView both[2] = {eye, eye};
  return EnumerateInto(both, 2, capacity, countOutput, views);
}

XrResult XRAPI_CALL EnumerateEnvironmentBlendModes(XrInstance handle, XrSystemId system,
                                                   XrViewConfigurationType type,
                                                   uint32_t capacity, uint32_t* countOutput,
                                                   XrEnvironmentBlendMode* modes) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (Get<Instance>(handle, Kind::Instance) == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (system != kSystemId) return XR_ERROR_SYSTEM_INVALID;
  XrResult error = XR_SUCCESS;
  if (!StereoConfiguration(type, &error)) return error;
  const XrEnvironmentBlendMode opaque = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
  return EnumerateInto(&opaque, 1, capacity, countOutput, modes);
}

XrResult XRAPI_CALL GetOpenGLGraphicsRequirementsKHR(XrInstance handle, XrSystemId system,
                                                     XrGraphicsRequirementsOpenGLKHR* out) {
  std::lock_guard<std::mutex> lock(g_lock);
  Instance* instance = Get<Instance>(handle, Kind::Instance);
  if (instance == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (system != kSystemId) return XR_ERROR_SYSTEM_INVALID;
  if (out == nullptr || out->type != XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  // OpenGL 4.5 through 4.6 is advertised.
  out->minApiVersionSupported = XR_MAKE_VERSION(4, 5, 0);
  out->maxApiVersionSupported = XR_MAKE_VERSION(4, 6, 0);
  // Remembered because CreateSession refuses to run until this call has been made.
  instance->graphicsRequirementsQueried = true;
  return XR_SUCCESS;
}

// The table behind GetInstanceProcAddr, built once on first use; C++ static initialisation runs
// the lambda only once even under concurrent first calls.
const FunctionTable& Functions() {
  static const FunctionTable table = [] {
    FunctionTable t;
    XRSIM_ADD(&t, GetInstanceProcAddr);
    XRSIM_ADD(&t, EnumerateInstanceExtensionProperties);
    XRSIM_ADD(&t, EnumerateApiLayerProperties);
    XRSIM_ADD(&t, CreateInstance);
    XRSIM_ADD(&t, DestroyInstance);
    XRSIM_ADD(&t, GetInstanceProperties);
    XRSIM_ADD(&t, PollEvent);
    XRSIM_ADD(&t, ResultToString);
    XRSIM_ADD(&t, StructureTypeToString);
    XRSIM_ADD(&t, StringToPath);
    XRSIM_ADD(&t, PathToString);
    XRSIM_ADD(&t, GetSystem);
    XRSIM_ADD(&t, GetSystemProperties);
    XRSIM_ADD(&t, EnumerateViewConfigurations);
    XRSIM_ADD(&t, GetViewConfigurationProperties);
    XRSIM_ADD(&t, EnumerateViewConfigurationViews);
    XRSIM_ADD(&t, EnumerateEnvironmentBlendModes);
    XRSIM_ADD(&t, GetOpenGLGraphicsRequirementsKHR);
    // Marks the one OpenGL-only function in this file so GetInstanceProcAddr hides it from
    // instances without the extension.
    t["xrGetOpenGLGraphicsRequirementsKHR"].needsOpenGl = true;
    // The session, frame and action files add their own entries into the same table.
    AddSessionFunctions(&t);
    AddFrameFunctions(&t);
    AddActionFunctions(&t);
    AddActionStateFunctions(&t);
    return t;
  }();
  return table;
}

}  // namespace

// --------------------------------------------------------------- shared helpers

std::mutex& Lock() { return g_lock; }

// One condition variable for frame pacing, notified whenever a wait might need to re-check its
// condition.
std::condition_variable& FrameSignal() {
  static std::condition_variable signal;
  return signal;
}

// Assigns the next handle and takes ownership. Every shown caller holds the global lock, which
// guards both the counter and the map.
uint64_t Register(std::unique_ptr<Object> object) {
  // Post-increment: the first object gets 0x100, the next 0x101, and so on.
  const uint64_t handle = g_nextHandle++;
  object->handle = handle;
  g_objects[handle] = std::move(object);
  return handle;
}

// Returns null both for unknown handles and for handles of another kind, so a space handle passed
// as a session is rejected.
Object* Find(uint64_t handle, Kind kind) {
  const auto it = g_objects.find(handle);
  return it != g_objects.end() && it->second->kind == kind ? it->second.get() : nullptr;
}

void Unregister(uint64_t handle) { g_objects.erase(handle); }

// Nanoseconds on the monotonic clock: 3 s and 250 ns read as 3000000250.
int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The seconds are widened to 64 bits before multiplying, so the product does not overflow a
  // 32-bit time_t.
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The two-call idiom for strings: the count always includes the terminator, and a too-small buffer
// fails without being written.
XrResult EnumerateString(const std::string& text, uint32_t capacity, uint32_t* countOutput,
                         char* buffer) {
  if (countOutput == nullptr || (capacity > 0 && buffer == nullptr)) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  // A 15-character path such as /user/hand/left needs 16 bytes.
  const uint32_t needed = uint32_t(text.size()) + 1;
  *countOutput = needed;
  // Capacity 0 is a size query; the buffer is not touched.
  if (capacity == 0) return XR_SUCCESS;
  // Partial copies never happen: capacity 15 for 16 needed returns SIZE_INSUFFICIENT.
  if (capacity < needed) return XR_ERROR_SIZE_INSUFFICIENT;
  // Copies the terminator along with the text.
  std::memcpy(buffer, text.c_str(), needed);
  return XR_SUCCESS;
}

// Checks the path grammar the runtime enforces: a leading slash, no trailing slash, and
// slash-separated non-empty components of lowercase letters, digits, '-', '_' and '.', excluding
// '.' and '..'.
bool WellFormedPath(std::string_view text) {
  // Also rejects "/" alone, and any path of fewer than two characters.
  if (text.size() < 2 || text.front() != '/' || text.back() == '/') return false;
  size_t start = 1;
  // Because the text cannot end in '/', the last component ends at size and start becomes size +
  // 1, ending the loop.
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    // An empty part catches doubled slashes such as /user//hand.
    if (part.empty() || part == "." || part == "..") return false;
    // Uppercase is rejected: /user/Hand fails here.
    for (char c : part) {
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.')) {
        return false;
      }
    }
    // Skips past the slash to the next component.
    start = end + 1;
  }
  return true;
}

// Path ids are 1-based positions in instance->paths, so 0 (XR_NULL_PATH) is never issued. The
// first distinct path gets 1, the second 2, and repeating the first returns 1 again.
XrPath InternPath(Instance* instance, std::string_view text) {
  const std::string key(text);
  const auto it = instance->pathIds.find(key);
  // Interning makes equal strings yield equal ids, which lets paths be compared by value.
  if (it != instance->pathIds.end()) return it->second;
  instance->paths.push_back(key);
  // Read after push_back, so the new string sits at index path - 1, which PathText relies on.
  const XrPath path = XrPath(instance->paths.size());
  instance->pathIds.emplace(key, path);
  return path;
}

// Inverts InternPath: id 2 reads paths[1]; 0 and any id beyond the count give null.
const std::string* PathText(const Instance* instance, XrPath path) {
  return path >= 1 && path <= instance->paths.size() ? &instance->paths[path - 1] : nullptr;
}

// Events are per instance, appended at the back and drained by PollEvent from the front.
void QueueEvent(Instance* instance, const XrEventDataBuffer& event) {
  instance->events.push_back(event);
}

// Updates the session's state at once while queueing the event, so later checks see the new state
// before the application has polled it.
void QueueStateChange(Session* session, XrSessionState state) {
  session->state = state;
  XrEventDataBuffer buffer{};
  // Written through the generic buffer so it fits the instance's queue of XrEventDataBuffer; the
  // zero-initialisation clears the unused tail.
  auto* event = reinterpret_cast<XrEventDataSessionStateChanged*>(&buffer);
  event->type = XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED;
  event->next = nullptr;
  event->session = ToHandle<XrSession>(session->handle);
  event->state = state;
  // The event time is taken from the same monotonic clock as the session's other times.
  event->time = NowNs();
  QueueEvent(session->instance, buffer);
}

// Carries only the session; the application queries the new profile separately.
void QueueProfileChanged(Session* session) {
  XrEventDataBuffer buffer{};
  auto* event = reinterpret_cast<XrEventDataInteractionProfileChanged*>(&buffer);
  event->type = XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED;
  event->next = nullptr;
  event->session = ToHandle<XrSession>(session->handle);
  QueueEvent(session->instance, buffer);
}

// Accepts a single fault name, or NAME=N, per variable; anything else fails the instance.
bool ParseFaults(const char* text, Faults* faults) {
  *faults = Faults{};
  // Unset or empty means no faults and success.
  if (text == nullptr || text[0] == '\0') return true;
  const std::string_view fault(text);
  // "NAME=N" with N a frame or call count of up to nine digits.
  const auto countAfter = [&](std::string_view name, uint64_t* count) {
    // The prefix must match exactly and be followed by one to nine digits, so
    // "lose-session-at=120" gives 120, while "lose-session-at=" and a ten-digit count both fail.
    // Nine digits keep stoull far from overflow.
    if (fault.substr(0, name.size()) != name || fault.size() <= name.size() ||
        fault.size() > name.size() + 9 ||
        fault.find_first_not_of("0123456789", name.size()) != std::string_view::npos) {
      return false;
    }
    *count = std::stoull(std::string(fault.substr(name.size())));
    return true;
  };
  // Exact matches only: extra text after a flag name makes it unknown.
  if (fault == "refuse-gl-session") {
    faults->refuseGlSession = true;
  } else if (fault == "no-rgba-formats") {
    faults->noRgbaFormats = true;
  } else if (fault == "bad-right-pose") {
    faults->badRightPose = true;
  } else if (!countAfter("lose-session-at=", &faults->loseSessionAt) &&
             !countAfter("wait-timeout-at=", &faults->waitTimeoutAt)) {
    // The %.64s bound keeps an overlong variable from flooding the log.
    Log(LogLevel::Error, "OpenXR simulated headset: LOOMWORK_XR_SIM_FAULT='%.64s' names no fault",
        text);
    return false;
  }
  // Accepted faults are logged as warnings so a run under injected failure is visible in the
  // output.
  Log(LogLevel::Warning, "OpenXR simulated headset: fault %s", text);
  return true;
}

}  // namespace vr::xrsim

// The runtime's one exported symbol: the loader negotiates the interface and receives
// xrGetInstanceProcAddr; everything else is reached through it.
extern "C" __attribute__((visibility("default"))) XrResult XRAPI_CALL
xrNegotiateLoaderRuntimeInterface(const vr::xrsim::XrNegotiateLoaderInfo* loaderInfo,
                                  vr::xrsim::XrNegotiateRuntimeRequest* request) {
  using namespace vr::xrsim;
  // Logging is set up here because negotiation is the first call the loader makes into the
  // runtime.
  LogToTerminal();
  // Every structure tag, version and size must match exactly, the loader's interface range must
  // include version 1, and its API range must overlap 1.0. For example, a loader offering API
  // 1.0.0 through 1.1.0 passes, one starting at 1.1.0 fails.
  if (loaderInfo == nullptr || request == nullptr ||
      loaderInfo->structType != XR_LOADER_INTERFACE_STRUCT_LOADER_INFO ||
      loaderInfo->structVersion != kLoaderInfoStructVersion ||
      loaderInfo->structSize != sizeof(XrNegotiateLoaderInfo) ||
      request->structType != XR_LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST ||
      request->structVersion != kRuntimeInfoStructVersion ||
      request->structSize != sizeof(XrNegotiateRuntimeRequest) ||
      loaderInfo->minInterfaceVersion > kRuntimeInterfaceVersion ||
      loaderInfo->maxInterfaceVersion < kRuntimeInterfaceVersion ||
      loaderInfo->maxApiVersion < XR_MAKE_VERSION(1, 0, 0) ||
      loaderInfo->minApiVersion >= XR_MAKE_VERSION(1, 1, 0)) {
    Log(LogLevel::Error, "OpenXR simulated headset: the loader's negotiation is not supported");
    return XR_ERROR_INITIALIZATION_FAILED;
  }
  // The request is written only after every check passes, so a failed negotiation leaves it as the
  // loader set it.
  request->runtimeInterfaceVersion = kRuntimeInterfaceVersion;
  request->runtimeApiVersion = XR_CURRENT_API_VERSION;
  // The one function pointer handed out; every other entry point is reached through it.
  request->getInstanceProcAddr = &GetInstanceProcAddr;
  return XR_SUCCESS;
}
