// The simulated headset's runtime through the real Khronos loader: the loader negotiation, hostile
// calls on instances and sessions (null and stale handles, wrong structure types, too-small
// capacities), paths and strings, and the session lifecycle an application relies on.
#include <dlfcn.h>

#include "tests/xr_runtime/openxr_sim_client_fixture.h"

namespace {

using vr::xrsim::testing::XrClient;

// ------------------------------------------------------------------ negotiation

struct LoaderInfo {
  int32_t structType;
  uint32_t structVersion;
  size_t structSize;
  uint32_t minInterfaceVersion, maxInterfaceVersion;
  XrVersion minApiVersion, maxApiVersion;
};
// The runtime fills the interface version, API version and instance proc address in this request
// when negotiation succeeds.
struct RuntimeRequest {
  int32_t structType;
  uint32_t structVersion;
  size_t structSize;
  uint32_t runtimeInterfaceVersion;
  XrVersion runtimeApiVersion;
  PFN_xrGetInstanceProcAddr getInstanceProcAddr;
};

TEST(OpenXrNegotiation, AcceptsTheLoaderInterfaceAndRefusesAnythingElse) {
  // The library is opened directly, bypassing the loader. RTLD_LOCAL keeps its symbols out of the
  // global namespace, where the loader-linked test could otherwise resolve them.
  void* library = dlopen(LOOMWORK_XR_SIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using Negotiate = XrResult (*)(const LoaderInfo*, RuntimeRequest*);
  const auto negotiate =
      reinterpret_cast<Negotiate>(dlsym(library, "xrNegotiateLoaderRuntimeInterface"));
  ASSERT_NE(negotiate, nullptr);
  // Every other entry point must be reached through the getInstanceProcAddr the negotiation
  // returns.
  EXPECT_EQ(dlsym(library, "xrCreateInstance"), nullptr) << "only the negotiation is exported";
  // The loader info offers interface version 1 only and an API range starting at 1.0.0 within
  // major version 1.
  const LoaderInfo goodInfo{1, 1, sizeof(LoaderInfo), 1, 1, XR_MAKE_VERSION(1, 0, 0),
                            XR_MAKE_VERSION(1, 0x3ff, 0xfff)};
  // The output fields start zeroed so the checks after a successful call see values the runtime
  // wrote.
  const RuntimeRequest goodRequest{3, 1, sizeof(RuntimeRequest), 0, 0, nullptr};
  struct Case {
    const char* what;
    std::function<void(LoaderInfo*, RuntimeRequest*)> spoil;
    XrResult expected;
  };
  // Each case changes one field of what the loader sends; any change to type, version or size, or
  // a range that excludes interface 1 or API 1.x, must fail.
  const Case cases[] = {
      {"as the loader sends it", [](LoaderInfo*, RuntimeRequest*) {}, XR_SUCCESS},
      {"loader info type", [](LoaderInfo* i, RuntimeRequest*) { i->structType = 3; },
       XR_ERROR_INITIALIZATION_FAILED},
      {"loader info version", [](LoaderInfo* i, RuntimeRequest*) { i->structVersion = 2; },
       XR_ERROR_INITIALIZATION_FAILED},
      {"loader info size", [](LoaderInfo* i, RuntimeRequest*) { i->structSize -= 8; },
       XR_ERROR_INITIALIZATION_FAILED},
      {"request type", [](LoaderInfo*, RuntimeRequest* r) { r->structType = 2; },
       XR_ERROR_INITIALIZATION_FAILED},
      {"request version", [](LoaderInfo*, RuntimeRequest* r) { r->structVersion = 0; },
       XR_ERROR_INITIALIZATION_FAILED},
      {"request size", [](LoaderInfo*, RuntimeRequest* r) { r->structSize = 8; },
       XR_ERROR_INITIALIZATION_FAILED},
      {"interface 2 only",
       [](LoaderInfo* i, RuntimeRequest*) { i->minInterfaceVersion = i->maxInterfaceVersion = 2; },
       XR_ERROR_INITIALIZATION_FAILED},
      {"API 2.0 only",
       [](LoaderInfo* i, RuntimeRequest*) { i->minApiVersion = XR_MAKE_VERSION(2, 0, 0); },
       XR_ERROR_INITIALIZATION_FAILED},
  };
  // Fresh copies on each pass keep one case's change from leaking into the next.
  for (const Case& c : cases) {
    LoaderInfo info = goodInfo;
    RuntimeRequest request = goodRequest;
    c.spoil(&info, &request);
    EXPECT_EQ(negotiate(&info, &request), c.expected) << c.what;
    if (c.expected == XR_SUCCESS) {
      EXPECT_EQ(request.runtimeInterfaceVersion, 1u);
      EXPECT_NE(request.getInstanceProcAddr, nullptr);
    }
  }
  // Null pointers must be refused with an error rather than dereferenced.
  EXPECT_EQ(negotiate(nullptr, nullptr), XR_ERROR_INITIALIZATION_FAILED);
  dlclose(library);
}

// ------------------------------------------------------------------ hostile calls

TEST_F(XrClient, NullAndStaleHandlesAreRefused) {
  CreateInstance();
  CreateSession();
  const XrSpace view = ReferenceSpace(XR_REFERENCE_SPACE_TYPE_VIEW);
  // The space, swapchain and action set below are created and destroyed at once, so their handle
  // values refer to nothing.
  XrSpace stale = ReferenceSpace(XR_REFERENCE_SPACE_TYPE_STAGE);
  ASSERT_EQ(xrDestroySpace(stale), XR_SUCCESS);
  XrSwapchain staleSwapchain = Swapchain();
  ASSERT_EQ(xrDestroySwapchain(staleSwapchain), XR_SUCCESS);
  XrActionSetCreateInfo setInfo{XR_TYPE_ACTION_SET_CREATE_INFO};
  std::snprintf(setInfo.actionSetName, sizeof setInfo.actionSetName, "gone");
  std::snprintf(setInfo.localizedActionSetName, sizeof setInfo.localizedActionSetName, "Gone");
  XrActionSet staleSet = XR_NULL_HANDLE;
  ASSERT_EQ(xrCreateActionSet(instance_, &setInfo, &staleSet), XR_SUCCESS);
  ASSERT_EQ(xrDestroyActionSet(staleSet), XR_SUCCESS);
  // A space handle passed where a session is expected is not a session.
  const XrSession wrongKind = reinterpret_cast<XrSession>(view);

  XrFrameState frame{XR_TYPE_FRAME_STATE};
  XrSpaceLocation location{XR_TYPE_SPACE_LOCATION};
  uint32_t count = 0, index = 0;
  XrActionCreateInfo actionInfo{XR_TYPE_ACTION_CREATE_INFO};
  std::snprintf(actionInfo.actionName, sizeof actionInfo.actionName, "a");
  std::snprintf(actionInfo.localizedActionName, sizeof actionInfo.localizedActionName, "A");
  actionInfo.actionType = XR_ACTION_TYPE_BOOLEAN_INPUT;
  XrAction action = XR_NULL_HANDLE;
  // Every other argument in these calls is well formed, so only the bad handle can cause the
  // expected XR_ERROR_HANDLE_INVALID.
  const std::pair<const char*, std::function<XrResult()>> calls[] = {
      {"xrWaitFrame(null)", [&] { return xrWaitFrame(XR_NULL_HANDLE, nullptr, &frame); }},
      {"xrWaitFrame(space)", [&] { return xrWaitFrame(wrongKind, nullptr, &frame); }},
      {"xrLocateSpace(stale)", [&] { return xrLocateSpace(stale, view, 1, &location); }},
      {"xrLocateSpace(base stale)", [&] { return xrLocateSpace(view, stale, 1, &location); }},
      {"xrDestroySpace(stale)", [&] { return xrDestroySpace(stale); }},
      {"xrAcquireSwapchainImage(stale)",
       [&] { return xrAcquireSwapchainImage(staleSwapchain, nullptr, &index); }},
      {"xrEnumerateReferenceSpaces(null)",
       [&] { return xrEnumerateReferenceSpaces(XR_NULL_HANDLE, 0, &count, nullptr); }},
      {"xrCreateAction(stale set)", [&] { return xrCreateAction(staleSet, &actionInfo, &action); }},
      {"xrEndSession(null)", [&] { return xrEndSession(XR_NULL_HANDLE); }},
  };
  for (const auto& [what, call] : calls) EXPECT_EQ(call(), XR_ERROR_HANDLE_INVALID) << what;

  // Destroying the session must also invalidate the spaces made from it, as the check on view
  // below shows.
  ASSERT_EQ(xrDestroySession(session_), XR_SUCCESS);
  EXPECT_EQ(xrBeginFrame(session_, nullptr), XR_ERROR_HANDLE_INVALID) << "destroyed session";
  EXPECT_EQ(xrLocateSpace(view, view, 1, &location), XR_ERROR_HANDLE_INVALID)
      << "spaces go with their session";
}

TEST_F(XrClient, WrongStructureTypesAreValidationFailures) {
  CreateInstance();
  CreateSession();
  const XrSpace stage = ReferenceSpace(XR_REFERENCE_SPACE_TYPE_STAGE);
  // Each structure is given another valid type constant, so only its type field is wrong.
  XrSystemGetInfo systemInfo{XR_TYPE_SESSION_BEGIN_INFO};
  systemInfo.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
  XrSystemId system = 0;
  XrSystemProperties properties{XR_TYPE_INSTANCE_PROPERTIES};
  XrEventDataBuffer event{XR_TYPE_EVENT_DATA_EVENTS_LOST};
  XrSpaceLocation location{XR_TYPE_VIEW};
  XrFrameState frame{XR_TYPE_FRAME_WAIT_INFO};
  XrReferenceSpaceCreateInfo spaceInfo{XR_TYPE_ACTION_SPACE_CREATE_INFO};
  spaceInfo.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_LOCAL;
  spaceInfo.poseInReferenceSpace.orientation.w = 1.0f;
  XrSpace space = XR_NULL_HANDLE;
  // Only the second element carries the wrong type, so the runtime has to check every element of
  // the array, not just the first.
  XrViewConfigurationView views[2] = {{XR_TYPE_VIEW_CONFIGURATION_VIEW}, {XR_TYPE_VIEW}};
  uint32_t count = 0;
  const std::pair<const char*, std::function<XrResult()>> calls[] = {
      {"xrGetSystem", [&] { return xrGetSystem(instance_, &systemInfo, &system); }},
      {"xrGetSystemProperties",
       [&] { return xrGetSystemProperties(instance_, system_, &properties); }},
      {"xrPollEvent", [&] { return xrPollEvent(instance_, &event); }},
      {"xrLocateSpace", [&] { return xrLocateSpace(stage, stage, 1, &location); }},
      {"xrWaitFrame", [&] { return xrWaitFrame(session_, nullptr, &frame); }},
      {"xrCreateReferenceSpace", [&] { return xrCreateReferenceSpace(session_, &spaceInfo, &space); }},
      {"xrEnumerateViewConfigurationViews (second element)",
       [&] {
         return xrEnumerateViewConfigurationViews(
             instance_, system_, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 2, &count, views);
       }},
  };
  for (const auto& [what, call] : calls) EXPECT_EQ(call(), XR_ERROR_VALIDATION_FAILURE) << what;
}

// Values the runtime does not offer, and names that are no path component, have errors of their
// own: applications tell them apart from their own mistakes.
TEST_F(XrClient, UnsupportedValuesAndMalformedNamesGetTheirOwnErrors) {
  CreateInstance();
  CreateSession();
  // A form factor that exists but is not offered, the enum's sentinel and an out-of-range value
  // all get XR_ERROR_FORM_FACTOR_UNSUPPORTED.
  for (const XrFormFactor factor : {XR_FORM_FACTOR_HANDHELD_DISPLAY, XR_FORM_FACTOR_MAX_ENUM,
                                    XrFormFactor(77)}) {
    XrSystemGetInfo info{XR_TYPE_SYSTEM_GET_INFO};
    info.formFactor = factor;
    XrSystemId system = XR_NULL_SYSTEM_ID;
    EXPECT_EQ(xrGetSystem(instance_, &info, &system), XR_ERROR_FORM_FACTOR_UNSUPPORTED) << factor;
  }
  // An extension's space type, the sentinel and an out-of-range value are all refused as
  // unsupported reference spaces.
  for (const XrReferenceSpaceType type :
       {XR_REFERENCE_SPACE_TYPE_UNBOUNDED_MSFT, XR_REFERENCE_SPACE_TYPE_MAX_ENUM,
        XrReferenceSpaceType(77)}) {
    XrReferenceSpaceCreateInfo info{XR_TYPE_REFERENCE_SPACE_CREATE_INFO};
    info.referenceSpaceType = type;
    info.poseInReferenceSpace.orientation.w = 1.0f;
    XrSpace space = XR_NULL_HANDLE;
    EXPECT_EQ(xrCreateReferenceSpace(session_, &info, &space),
              XR_ERROR_REFERENCE_SPACE_UNSUPPORTED)
        << type;
  }
  XrActionSetCreateInfo setInfo{XR_TYPE_ACTION_SET_CREATE_INFO};
  std::snprintf(setInfo.localizedActionSetName, sizeof setInfo.localizedActionSetName, "Set");
  std::snprintf(setInfo.actionSetName, sizeof setInfo.actionSetName, "set");
  XrActionSet set = XR_NULL_HANDLE;
  ASSERT_EQ(xrCreateActionSet(instance_, &setInfo, &set), XR_SUCCESS);
  // The empty name is invalid outright; spaces, slashes, capitals and ".." break the
  // path-component format; lowercase letters, digits, hyphen, underscore and dot pass.
  const std::pair<const char*, XrResult> names[] = {
      {"", XR_ERROR_NAME_INVALID},
      {"INVALID PATH COMPONENT", XR_ERROR_PATH_FORMAT_INVALID},
      {"two/parts", XR_ERROR_PATH_FORMAT_INVALID},
      {"Upper", XR_ERROR_PATH_FORMAT_INVALID},
      {"..", XR_ERROR_PATH_FORMAT_INVALID},
      {"fine-name_2.0", XR_SUCCESS},
  };
  // Each name is tried both as an action set name and as an action name in set. The localized
  // names carry a prefix, so they stay non-empty and distinct, and only the name under test can
  // fail.
  for (const auto& [name, expected] : names) {
    XrActionSetCreateInfo info = setInfo;
    std::snprintf(info.actionSetName, sizeof info.actionSetName, "%s", name);
    std::snprintf(info.localizedActionSetName, sizeof info.localizedActionSetName, "Set %s", name);
    XrActionSet other = XR_NULL_HANDLE;
    EXPECT_EQ(xrCreateActionSet(instance_, &info, &other), expected) << "set '" << name << "'";
    XrActionCreateInfo action{XR_TYPE_ACTION_CREATE_INFO};
    action.actionType = XR_ACTION_TYPE_BOOLEAN_INPUT;
    std::snprintf(action.actionName, sizeof action.actionName, "%s", name);
    std::snprintf(action.localizedActionName, sizeof action.localizedActionName, "Action %s",
                  name);
    XrAction made = XR_NULL_HANDLE;
    EXPECT_EQ(xrCreateAction(set, &action, &made), expected) << "action '" << name << "'";
  }
}

TEST_F(XrClient, TwoCallIdiomsReportTheCountAndRefuseSmallCapacities) {
  CreateInstance();
  CreateSession();
  const XrSwapchain swapchain = Swapchain();
  XrPath left = XR_NULL_PATH;
  ASSERT_EQ(xrStringToPath(instance_, "/user/hand/left", &left), XR_SUCCESS);
  // Each call with the capacity given, into room for 8; returns (result, count).
  struct Case {
    const char* what;
    std::function<XrResult(uint32_t capacity, uint32_t* count)> call;
    // needed is the element count the runtime reports; for xrPathToString it is 16, the 15
    // characters of "/user/hand/left" plus the terminator.
    uint32_t needed;
  };
  const Case cases[] = {
      {"xrEnumerateViewConfigurationViews", [&](uint32_t capacity, uint32_t* count) {
         std::vector<XrViewConfigurationView> views(8, {XR_TYPE_VIEW_CONFIGURATION_VIEW});
         return xrEnumerateViewConfigurationViews(
             instance_, system_, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, capacity, count,
             views.data());
       }, 2},
      {"xrEnumerateReferenceSpaces", [&](uint32_t capacity, uint32_t* count) {
         XrReferenceSpaceType types[8];
         return xrEnumerateReferenceSpaces(session_, capacity, count, types);
       }, 3},
      {"xrEnumerateSwapchainFormats", [&](uint32_t capacity, uint32_t* count) {
         int64_t formats[8];
         return xrEnumerateSwapchainFormats(session_, capacity, count, formats);
       }, 2},
      {"xrEnumerateSwapchainImages", [&](uint32_t capacity, uint32_t* count) {
         std::vector<XrSwapchainImageOpenGLKHR> images(8, {XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR});
         return xrEnumerateSwapchainImages(
             swapchain, capacity, count,
             reinterpret_cast<XrSwapchainImageBaseHeader*>(images.data()));
       }, 3},
      {"xrPathToString", [&](uint32_t capacity, uint32_t* count) {
         char text[64];
         return xrPathToString(instance_, left, capacity, count, text);
       }, 16},
  };
  // Capacity 0 asks only for the count, one less than needed must fail while still reporting the
  // count, and exactly needed succeeds.
  for (const Case& c : cases) {
    uint32_t count = 0;
    EXPECT_EQ(c.call(0, &count), XR_SUCCESS) << c.what;
    EXPECT_EQ(count, c.needed) << c.what;
    // count is reset, so the next check proves the failing call itself wrote the count.
    count = 0;
    EXPECT_EQ(c.call(c.needed - 1, &count), XR_ERROR_SIZE_INSUFFICIENT) << c.what;
    EXPECT_EQ(count, c.needed) << c.what;
    EXPECT_EQ(c.call(c.needed, &count), XR_SUCCESS) << c.what;
  }
  uint32_t count = 0;
  // A nonzero capacity with no array, or no count pointer at all, is a validation failure.
  EXPECT_EQ(xrEnumerateReferenceSpaces(session_, 1, &count, nullptr),
            XR_ERROR_VALIDATION_FAILURE);
  EXPECT_EQ(xrEnumerateReferenceSpaces(session_, 0, nullptr, nullptr),
            XR_ERROR_VALIDATION_FAILURE);
}

TEST_F(XrClient, PathsAndStrings) {
  CreateInstance();
  XrPath path = XR_NULL_PATH, again = XR_NULL_PATH;
  ASSERT_EQ(xrStringToPath(instance_, "/user/hand/right/input/trigger/value", &path), XR_SUCCESS);
  ASSERT_EQ(xrStringToPath(instance_, "/user/hand/right/input/trigger/value", &again), XR_SUCCESS);
  // Interning the same string twice gives the same XrPath.
  EXPECT_EQ(path, again);
  for (const char* bad : {"", "/", "user/hand", "/user/", "/user//hand", "/User", "/a/../b",
                          "/a b"}) {
    EXPECT_EQ(xrStringToPath(instance_, bad, &again), XR_ERROR_PATH_FORMAT_INVALID) << bad;
  }
  uint32_t count = 0;
  char text[XR_MAX_PATH_LENGTH];
  // The test expects path + 1000 not to be a path the instance has issued.
  EXPECT_EQ(xrPathToString(instance_, path + 1000, sizeof text, &count, text),
            XR_ERROR_PATH_INVALID);
  char name[XR_MAX_RESULT_STRING_SIZE];
  // Unknown results are named with their value: a negative one as an unknown failure, a positive
  // one as an unknown success.
  const std::pair<XrResult, const char*> results[] = {
      {XR_ERROR_CALL_ORDER_INVALID, "XR_ERROR_CALL_ORDER_INVALID"},
      {XR_SESSION_LOSS_PENDING, "XR_SESSION_LOSS_PENDING"},
      {XrResult(-999999), "XR_UNKNOWN_FAILURE_-999999"},
      {XrResult(77), "XR_UNKNOWN_SUCCESS_77"}};
  for (const auto& [value, expected] : results) {
    ASSERT_EQ(xrResultToString(instance_, value, name), XR_SUCCESS);
    EXPECT_STREQ(name, expected);
  }
  char type[XR_MAX_STRUCTURE_NAME_SIZE];
  ASSERT_EQ(xrStructureTypeToString(instance_, XR_TYPE_FRAME_END_INFO, type), XR_SUCCESS);
  EXPECT_STREQ(type, "XR_TYPE_FRAME_END_INFO");
  // An unknown structure type is named with its number.
  ASSERT_EQ(xrStructureTypeToString(instance_, XrStructureType(123456789), type), XR_SUCCESS);
  EXPECT_STREQ(type, "XR_UNKNOWN_STRUCTURE_TYPE_123456789");
}

TEST_F(XrClient, AnUnusableTimelineRefusesTheInstance) {
  // This test calls xrCreateInstance directly, so it sets XR_RUNTIME_JSON itself so the loader
  // finds the runtime's manifest.
  setenv("XR_RUNTIME_JSON", LOOMWORK_XR_SIM_MANIFEST, 1);
  const std::pair<const char*, const char*> timelines[] = {
      {"malformed", "at 2\npose elbow 0 0 0\n"}, {"missing", nullptr}};
  for (const auto& [what, text] : timelines) {
    // Only the malformed case writes a file; the missing case points at absent.txt, which is never
    // written.
    if (text != nullptr) dir_.WriteFile("bad.txt", text);
    setenv("LOOMWORK_VR_TIMELINE", dir_.File(text != nullptr ? "bad.txt" : "absent.txt").c_str(),
           1);
    XrInstanceCreateInfo info{XR_TYPE_INSTANCE_CREATE_INFO};
    std::snprintf(info.applicationInfo.applicationName, XR_MAX_APPLICATION_NAME_SIZE, "client");
    info.applicationInfo.apiVersion = XR_MAKE_VERSION(1, 0, 0);
    XrInstance instance = XR_NULL_HANDLE;
    EXPECT_EQ(xrCreateInstance(&info, &instance), XR_ERROR_INITIALIZATION_FAILED) << what;
  }
  // Unsetting the timeline keeps it from reaching later tests.
  unsetenv("LOOMWORK_VR_TIMELINE");
}

// --------------------------------------------------------------------- behaviour

TEST_F(XrClient, LifecycleRunsToFocusedAndExitsEitherWay) {
  for (const bool byTimeline : {false, true}) {
    SCOPED_TRACE(byTimeline ? "the timeline's quit" : "xrRequestExitSession");
    // The second pass replaces the first pass's instance; the check also covers the first pass,
    // when no instance exists yet.
    if (instance_ != XR_NULL_HANDLE) {
      ASSERT_EQ(xrDestroyInstance(instance_), XR_SUCCESS);
      instance_ = XR_NULL_HANDLE;
    }
    // An empty timeline gives the runtime nothing to do, while the other pass quits at frame 3.
    CreateInstance(byTimeline ? "at 3\nquit\n" : "");
    CreateSession();
    EXPECT_EQ(States(), (std::vector<XrSessionState>{XR_SESSION_STATE_IDLE,
                                                     XR_SESSION_STATE_READY}));
    Begin();
    // The first frame moves the session through SYNCHRONIZED and VISIBLE to FOCUSED.
    EXPECT_EQ(Frame(), XR_SUCCESS);
    EXPECT_EQ(States(), (std::vector<XrSessionState>{XR_SESSION_STATE_SYNCHRONIZED,
                                                     XR_SESSION_STATE_VISIBLE,
                                                     XR_SESSION_STATE_FOCUSED}));
    EXPECT_EQ(Frame(), XR_SUCCESS);
    // The timeline's frame 2 brings no state change; its quit takes effect on the third Frame.
    if (byTimeline) {
      EXPECT_TRUE(States().empty());
      EXPECT_EQ(Frame(), XR_SUCCESS);  // frame 3
    } else {
      EXPECT_EQ(xrRequestExitSession(session_), XR_SUCCESS);
    }
    // Both ways of exiting step down the same states.
    EXPECT_EQ(States(), (std::vector<XrSessionState>{XR_SESSION_STATE_VISIBLE,
                                                     XR_SESSION_STATE_SYNCHRONIZED,
                                                     XR_SESSION_STATE_STOPPING}));
    // Ending a stopping session leads to IDLE and then EXITING, after which frame and exit calls
    // report that the session is not running.
    EXPECT_EQ(xrEndSession(session_), XR_SUCCESS);
    EXPECT_EQ(States(), (std::vector<XrSessionState>{XR_SESSION_STATE_IDLE,
                                                     XR_SESSION_STATE_EXITING}));
    XrFrameState state{XR_TYPE_FRAME_STATE};
    EXPECT_EQ(xrWaitFrame(session_, nullptr, &state), XR_ERROR_SESSION_NOT_RUNNING);
    EXPECT_EQ(xrRequestExitSession(session_), XR_ERROR_SESSION_NOT_RUNNING);
  }
}

// An exit asked for before the first frame still passes SYNCHRONIZED: READY leads nowhere else.
TEST_F(XrClient, ExitBeforeTheFirstFramePassesSynchronized) {
  CreateInstance();
  CreateSession();
  EXPECT_EQ(States(), (std::vector<XrSessionState>{XR_SESSION_STATE_IDLE,
                                                   XR_SESSION_STATE_READY}));
  Begin();
  // The exit comes straight after Begin, before any frame, so the runtime must still pass
  // SYNCHRONIZED on the way to STOPPING.
  EXPECT_EQ(xrRequestExitSession(session_), XR_SUCCESS);
  EXPECT_EQ(States(), (std::vector<XrSessionState>{XR_SESSION_STATE_SYNCHRONIZED,
                                                   XR_SESSION_STATE_STOPPING}));
  XrFrameState state{XR_TYPE_FRAME_STATE};
  // Waiting for a frame is still allowed while stopping, but the runtime asks for nothing to be
  // rendered.
  EXPECT_EQ(xrWaitFrame(session_, nullptr, &state), XR_SUCCESS);
  EXPECT_FALSE(state.shouldRender);
  EXPECT_TRUE(States().empty()) << "a frame while stopping changes nothing";
  EXPECT_EQ(xrEndSession(session_), XR_SUCCESS);
  EXPECT_EQ(States(), (std::vector<XrSessionState>{XR_SESSION_STATE_IDLE,
                                                   XR_SESSION_STATE_EXITING}));
}

}  // namespace
