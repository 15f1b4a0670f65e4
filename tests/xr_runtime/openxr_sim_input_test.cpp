// Input on the simulated headset's runtime, through the real Khronos loader: the companion window
// whose mouse and keyboard drive the controllers when there is no timeline, and actions following
// the timeline through the Vive profile.
#include "tests/xr_runtime/openxr_sim_client_fixture.h"

namespace {

using vr::xrsim::testing::CompanionWindow;
using vr::xrsim::testing::OpenDisplay;
using vr::xrsim::testing::XrClient;

// Without a timeline the runtime opens its own window, where the mouse and keyboard drive the
// controllers; closing it ends the session.
TEST_F(XrClient, CompanionWindowDrivesTheRightHandAndClosingItEndsTheSession) {
  // CreateInstance is called with no argument, so the runtime gets no timeline, which is the case
  // this test needs.
  CreateInstance();
  CreateSession();
  const XrSpace stage = ReferenceSpace(XR_REFERENCE_SPACE_TYPE_STAGE);
  // Each XrPath is interned per instance, so all four are looked up on instance_ before any
  // binding uses them.
  XrPath right = XR_NULL_PATH, vive = XR_NULL_PATH, gripPath = XR_NULL_PATH,
         menuPath = XR_NULL_PATH;
  ASSERT_EQ(xrStringToPath(instance_, "/user/hand/right", &right), XR_SUCCESS);
  ASSERT_EQ(xrStringToPath(instance_, "/interaction_profiles/htc/vive_controller", &vive),
            XR_SUCCESS);
  ASSERT_EQ(xrStringToPath(instance_, "/user/hand/right/input/grip/pose", &gripPath), XR_SUCCESS);
  ASSERT_EQ(xrStringToPath(instance_, "/user/hand/right/input/menu/click", &menuPath), XR_SUCCESS);
  // Action set and action names must be lowercase path components; the other test file shows which
  // names are refused.
  XrActionSetCreateInfo setInfo{XR_TYPE_ACTION_SET_CREATE_INFO};
  std::snprintf(setInfo.actionSetName, sizeof setInfo.actionSetName, "hands");
  std::snprintf(setInfo.localizedActionSetName, sizeof setInfo.localizedActionSetName, "Hands");
  XrActionSet set = XR_NULL_HANDLE;
  ASSERT_EQ(xrCreateActionSet(instance_, &setInfo, &set), XR_SUCCESS);
  XrAction pose = XR_NULL_HANDLE, menu = XR_NULL_HANDLE;
  XrActionCreateInfo info{XR_TYPE_ACTION_CREATE_INFO};
  std::snprintf(info.actionName, sizeof info.actionName, "pose");
  std::snprintf(info.localizedActionName, sizeof info.localizedActionName, "Pose");
  info.actionType = XR_ACTION_TYPE_POSE_INPUT;
  ASSERT_EQ(xrCreateAction(set, &info, &pose), XR_SUCCESS);
  // The same create info is reused for the second action; only its name, localized name and type
  // change, and the subaction list stays empty.
  std::snprintf(info.actionName, sizeof info.actionName, "menu");
  std::snprintf(info.localizedActionName, sizeof info.localizedActionName, "Menu");
  info.actionType = XR_ACTION_TYPE_BOOLEAN_INPUT;
  ASSERT_EQ(xrCreateAction(set, &info, &menu), XR_SUCCESS);
  // Both suggestions target the right hand under the vive_controller profile, which is the only
  // profile given bindings here.
  const XrActionSuggestedBinding bindings[] = {{pose, gripPath}, {menu, menuPath}};
  XrInteractionProfileSuggestedBinding suggested{XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING};
  suggested.interactionProfile = vive;
  suggested.countSuggestedBindings = 2;
  suggested.suggestedBindings = bindings;
  ASSERT_EQ(xrSuggestInteractionProfileBindings(instance_, &suggested), XR_SUCCESS);
  // Attaching freezes the set and must come before any xrSyncActions; the action space below only
  // needs the pose action to exist.
  XrSessionActionSetsAttachInfo attach{XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO};
  attach.countActionSets = 1;
  attach.actionSets = &set;
  ASSERT_EQ(xrAttachSessionActionSets(session_, &attach), XR_SUCCESS);
  XrActionSpaceCreateInfo spaceInfo{XR_TYPE_ACTION_SPACE_CREATE_INFO};
  spaceInfo.action = pose;
  // The aggregate initialiser zeroes the rest of the pose, so w = 1 makes the action space
  // coincide with the grip pose itself.
  spaceInfo.poseInActionSpace.orientation.w = 1.0f;
  XrSpace hand = XR_NULL_HANDLE;
  ASSERT_EQ(xrCreateActionSpace(session_, &spaceInfo, &hand), XR_SUCCESS);
  // States() drains the session-state events of starting up, so the comparison at the end sees
  // only the transitions caused by closing the window.
  Begin();
  Frame();
  States();

  // The window, found by its title through a connection of the test's own.
  Display* display = OpenDisplay();
  ASSERT_NE(display, nullptr);
  const Window window = CompanionWindow(display);
  // CompanionWindow yields 0 when no top-level window with the runtime's title is found.
  ASSERT_NE(window, 0u) << "no loomwork-xr-sim window";

  // XR_NULL_PATH as the subaction path activates the set for every subaction path it has.
  XrActiveActionSet active{set, XR_NULL_PATH};
  XrActionsSyncInfo sync{XR_TYPE_ACTIONS_SYNC_INFO};
  sync.countActiveActionSets = 1;
  sync.activeActionSets = &active;
  // The hand where the mouse points over the left eye's half of the window.
  const auto handAt = [&](int x, int y) {
    XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
    XSync(display, False);
    Frame();
    EXPECT_EQ(xrSyncActions(session_, &sync), XR_SUCCESS);
    XrSpaceLocation location{XR_TYPE_SPACE_LOCATION};
    EXPECT_EQ(xrLocateSpace(hand, stage, lastDisplayTime_, &location), XR_SUCCESS);
    EXPECT_TRUE(location.locationFlags & XR_SPACE_LOCATION_POSITION_VALID_BIT);
    return location.pose.position;
  };
  // Declarators are initialised left to right, so the three calls run in order. Moving x from 60
  // to 260 at y 180 must carry the hand more than 0.5 to the right. X11 window y grows downward,
  // so moving y from 180 up to 40 must raise the hand by more than 0.3.
  const XrVector3f left = handAt(60, 180), rightOfIt = handAt(260, 180), up = handAt(260, 40);
  EXPECT_GT(rightOfIt.x, left.x + 0.5f) << "the hand follows the mouse to the right";
  EXPECT_GT(up.y, rightOfIt.y + 0.3f) << "and up";

  // Space is the right menu button. Tapped between two frames, it is pressed at one sync and
  // released at the next.
  XKeyEvent key{};
  key.type = KeyPress;
  key.display = display;
  key.window = window;
  key.root = DefaultRootWindow(display);
  // Keycodes depend on the server's keyboard map, so the one for the space keysym is looked up
  // rather than hard-coded.
  key.keycode = XKeysymToKeycode(display, XK_space);
  key.same_screen = True;
  XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
  key.type = KeyRelease;
  XSendEvent(display, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
  // XSync makes sure both synthetic events reach the server before the next Frame reads the
  // window.
  XSync(display, False);
  XrActionStateGetInfo get{XR_TYPE_ACTION_STATE_GET_INFO};
  get.action = menu;
  // The first pass expects the button down and the second expects it up; changedSinceLastSync must
  // be true both times, since each sync sees a new value.
  for (const bool pressed : {true, false}) {
    SCOPED_TRACE(pressed ? "pressed" : "released");
    Frame();
    ASSERT_EQ(xrSyncActions(session_, &sync), XR_SUCCESS);
    XrActionStateBoolean button{XR_TYPE_ACTION_STATE_BOOLEAN};
    ASSERT_EQ(xrGetActionStateBoolean(session_, &get, &button), XR_SUCCESS);
    EXPECT_EQ(bool(button.currentState), pressed);
    EXPECT_TRUE(button.changedSinceLastSync);
  }

  // This is the WM_DELETE_WINDOW client message a window manager sends when the user closes a
  // window; format 32 makes data.l hold the atom.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  XSendEvent(display, window, False, NoEventMask, &close);
  XSync(display, False);
  // The message is flushed by XSync before the test's own connection is closed, so closing it does
  // not lose the event.
  XCloseDisplay(display);
  // The runtime reacts to the close on the next frame, stepping the session from focused down to
  // stopping.
  Frame();
  EXPECT_EQ(States(), (std::vector<XrSessionState>{XR_SESSION_STATE_VISIBLE,
                                                   XR_SESSION_STATE_SYNCHRONIZED,
                                                   XR_SESSION_STATE_STOPPING}));
}

// Every suggested binding is checked against the paths OpenXR 1.0 gives its profile, whether or
// not the simulated controllers present that profile.
TEST_F(XrClient, SuggestedBindingsMustBePathsOfTheirProfile) {
  // Suggested bindings belong to the instance, so this test needs no session.
  CreateInstance();
  XrActionSetCreateInfo setInfo{XR_TYPE_ACTION_SET_CREATE_INFO};
  std::snprintf(setInfo.actionSetName, sizeof setInfo.actionSetName, "bindings");
  std::snprintf(setInfo.localizedActionSetName, sizeof setInfo.localizedActionSetName, "Bindings");
  XrActionSet set = XR_NULL_HANDLE;
  ASSERT_EQ(xrCreateActionSet(instance_, &setInfo, &set), XR_SUCCESS);
  XrActionCreateInfo info{XR_TYPE_ACTION_CREATE_INFO};
  std::snprintf(info.actionName, sizeof info.actionName, "any");
  std::snprintf(info.localizedActionName, sizeof info.localizedActionName, "Any");
  // The action is a float input, yet click, identifier and output paths are accepted below, so
  // these checks concern only whether the path belongs to the profile.
  info.actionType = XR_ACTION_TYPE_FLOAT_INPUT;
  XrAction action = XR_NULL_HANDLE;
  ASSERT_EQ(xrCreateAction(set, &info, &action), XR_SUCCESS);
  struct Case {
    const char* profile;
    const char* binding;
    XrResult expected;
  };
  // An identifier without a component such as select is accepted. Bare user or input paths, extra
  // components, paths on the wrong hand or user, extension paths and unknown profiles are refused.
  const Case cases[] = {
      {"khr/simple_controller", "/user/hand/left/input/select/click", XR_SUCCESS},
      {"khr/simple_controller", "/user/hand/left/input/select", XR_SUCCESS},  // an identifier
      {"khr/simple_controller", "/user/hand/right/input", XR_ERROR_PATH_UNSUPPORTED},
      {"khr/simple_controller", "/user/hand/right", XR_ERROR_PATH_UNSUPPORTED},
      {"khr/simple_controller", "/user/hand/right/input/select/click/invalid",
       XR_ERROR_PATH_UNSUPPORTED},
      {"khr/simple_controller", "/user/hand/left/input/grip_surface/pose",
       XR_ERROR_PATH_UNSUPPORTED},  // added after OpenXR 1.0
      {"htc/vive_controller", "/user/hand/right/input/trackpad", XR_SUCCESS},
      {"valve/index_controller", "/user/hand/right/input/thumbstick/touch", XR_SUCCESS},
      {"oculus/touch_controller", "/user/hand/left/input/x/click", XR_SUCCESS},
      {"oculus/touch_controller", "/user/hand/right/input/x/click", XR_ERROR_PATH_UNSUPPORTED},
      {"oculus/touch_controller", "/user/head/input/system/click", XR_ERROR_PATH_UNSUPPORTED},
      {"oculus/go_controller", "/user/hand/left/input/back/click", XR_SUCCESS},
      {"htc/vive_pro", "/user/head/input/volume_up/click", XR_SUCCESS},
      {"htc/vive_pro", "/user/hand/left/input/system/click", XR_ERROR_PATH_UNSUPPORTED},
      {"microsoft/xbox_controller", "/user/gamepad/input/thumbstick_left", XR_SUCCESS},
      {"microsoft/xbox_controller", "/user/gamepad/output/haptic_left_trigger", XR_SUCCESS},
      {"microsoft/xbox_controller", "/user/hand/left/input/a/click", XR_ERROR_PATH_UNSUPPORTED},
      {"microsoft/motion_controller", "/user/hand/left/input/thumbstick/touch",
       XR_ERROR_PATH_UNSUPPORTED},
      {"google/daydream_controller", "/user/hand/left/input/trackpad/dpad_up",
       XR_ERROR_PATH_UNSUPPORTED},  // an extension's
      {"google/daydream_controller", "/user/hand/left/input/trackpad/click", XR_SUCCESS},
      {"acme/wand", "/user/hand/left/input/select/click", XR_ERROR_PATH_UNSUPPORTED},
  };
  // Each case goes in its own call, because one unsupported path makes the whole suggestion fail.
  for (const Case& c : cases) {
    XrPath profile = XR_NULL_PATH, binding = XR_NULL_PATH;
    // The temporary string lives until the end of the full expression, so c_str() stays valid
    // during the call.
    ASSERT_EQ(xrStringToPath(instance_, (std::string("/interaction_profiles/") + c.profile).c_str(),
                             &profile),
              XR_SUCCESS);
    ASSERT_EQ(xrStringToPath(instance_, c.binding, &binding), XR_SUCCESS) << c.binding;
    const XrActionSuggestedBinding suggestion{action, binding};
    XrInteractionProfileSuggestedBinding suggested{XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING};
    suggested.interactionProfile = profile;
    suggested.countSuggestedBindings = 1;
    suggested.suggestedBindings = &suggestion;
    // EXPECT keeps the loop going, so every failing case is reported, with its profile and path.
    EXPECT_EQ(xrSuggestInteractionProfileBindings(instance_, &suggested), c.expected)
        << c.profile << " " << c.binding;
  }
}

TEST_F(XrClient, ActionsFollowTheTimelineThroughTheViveProfile) {
  // Timeline lines take effect at the frame number after "at". The at 2 block is read on the
  // second Frame and the at 3 block on the third, as the frame comments below show.
  CreateInstance(
      "at 2\n"
      "trigger right 0.75\n"
      "press right dpad_right\n"
      "press left menu\n"
      "pose right 0.5 1 0.5\n"
      "at 3\n"
      "release right dpad_right\n"
      "invalid right\n");
  CreateSession();
  const XrSpace stage = ReferenceSpace(XR_REFERENCE_SPACE_TYPE_STAGE);
  // hands[0] is the left hand and hands[1] the right; the trigger table and the per-hand queries
  // rely on this order.
  XrPath hands[2], vive, simple, unknown;
  ASSERT_EQ(xrStringToPath(instance_, "/user/hand/left", &hands[0]), XR_SUCCESS);
  ASSERT_EQ(xrStringToPath(instance_, "/user/hand/right", &hands[1]), XR_SUCCESS);
  ASSERT_EQ(xrStringToPath(instance_, "/interaction_profiles/htc/vive_controller", &vive),
            XR_SUCCESS);
  ASSERT_EQ(xrStringToPath(instance_, "/interaction_profiles/khr/simple_controller", &simple),
            XR_SUCCESS);
  ASSERT_EQ(xrStringToPath(instance_, "/interaction_profiles/acme/wand", &unknown), XR_SUCCESS);

  XrActionSetCreateInfo setInfo{XR_TYPE_ACTION_SET_CREATE_INFO};
  std::snprintf(setInfo.actionSetName, sizeof setInfo.actionSetName, "sculpt");
  std::snprintf(setInfo.localizedActionSetName, sizeof setInfo.localizedActionSetName, "Sculpt");
  XrActionSet set = XR_NULL_HANDLE;
  ASSERT_EQ(xrCreateActionSet(instance_, &setInfo, &set), XR_SUCCESS);
  // A second set with the same name must be refused.
  EXPECT_EQ(xrCreateActionSet(instance_, &setInfo, &set), XR_ERROR_NAME_DUPLICATED);
  // Every action declares both hands as subaction paths, which makes per-hand queries legal and is
  // why /user/head is refused later.
  const auto makeAction = [&](const char* name, XrActionType type) {
    XrActionCreateInfo info{XR_TYPE_ACTION_CREATE_INFO};
    std::snprintf(info.actionName, sizeof info.actionName, "%s", name);
    std::snprintf(info.localizedActionName, sizeof info.localizedActionName, "%s", name);
    info.actionType = type;
    info.countSubactionPaths = 2;
    info.subactionPaths = hands;
    XrAction action = XR_NULL_HANDLE;
    EXPECT_EQ(xrCreateAction(set, &info, &action), XR_SUCCESS) << name;
    return action;
  };
  const XrAction trigger = makeAction("trigger", XR_ACTION_TYPE_FLOAT_INPUT);
  const XrAction menu = makeAction("menu", XR_ACTION_TYPE_BOOLEAN_INPUT);
  const XrAction pad = makeAction("pad", XR_ACTION_TYPE_VECTOR2F_INPUT);
  const XrAction pose = makeAction("pose", XR_ACTION_TYPE_POSE_INPUT);
  const XrAction buzz = makeAction("buzz", XR_ACTION_TYPE_VIBRATION_OUTPUT);
  std::vector<XrActionSuggestedBinding> bindings;
  // An ASSERT failing inside this void lambda returns only from the lambda; the test carries on
  // with one binding fewer.
  const auto bind = [&](XrAction action, const char* path) {
    XrPath p = XR_NULL_PATH;
    ASSERT_EQ(xrStringToPath(instance_, path, &p), XR_SUCCESS) << path;
    bindings.push_back({action, p});
  };
  // Five bindings per hand give ten suggestions, all for the vive_controller profile.
  for (const char* hand : {"/user/hand/left", "/user/hand/right"}) {
    const std::string h(hand);
    bind(trigger, (h + "/input/trigger/value").c_str());
    bind(menu, (h + "/input/menu/click").c_str());
    bind(pad, (h + "/input/trackpad").c_str());
    bind(pose, (h + "/input/grip/pose").c_str());
    bind(buzz, (h + "/output/haptic").c_str());
  }
  XrInteractionProfileSuggestedBinding suggested{XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING};
  suggested.interactionProfile = vive;
  suggested.countSuggestedBindings = uint32_t(bindings.size());
  suggested.suggestedBindings = bindings.data();
  ASSERT_EQ(xrSuggestInteractionProfileBindings(instance_, &suggested), XR_SUCCESS);
  // The simple controller has no trackpad; unknown profiles are refused.
  suggested.interactionProfile = simple;
  EXPECT_EQ(xrSuggestInteractionProfileBindings(instance_, &suggested), XR_ERROR_PATH_UNSUPPORTED);
  suggested.interactionProfile = unknown;
  EXPECT_EQ(xrSuggestInteractionProfileBindings(instance_, &suggested), XR_ERROR_PATH_UNSUPPORTED);

  // An action space may be created before the set is attached; this one follows only the right
  // hand's pose.
  XrActionSpaceCreateInfo spaceInfo{XR_TYPE_ACTION_SPACE_CREATE_INFO};
  spaceInfo.action = pose;
  spaceInfo.subactionPath = hands[1];
  spaceInfo.poseInActionSpace.orientation.w = 1.0f;
  XrSpace rightHand = XR_NULL_HANDLE;
  ASSERT_EQ(xrCreateActionSpace(session_, &spaceInfo, &rightHand), XR_SUCCESS);

  XrActionStateGetInfo get{XR_TYPE_ACTION_STATE_GET_INFO};
  get.action = trigger;
  XrActionStateFloat value{XR_TYPE_ACTION_STATE_FLOAT};
  // State queries need the set attached to the session first.
  EXPECT_EQ(xrGetActionStateFloat(session_, &get, &value), XR_ERROR_ACTIONSET_NOT_ATTACHED);
  XrSessionActionSetsAttachInfo attach{XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO};
  attach.countActionSets = 1;
  attach.actionSets = &set;
  ASSERT_EQ(xrAttachSessionActionSets(session_, &attach), XR_SUCCESS);
  // A session takes its action sets only once, and after that the set is frozen, so even a new
  // action in it is refused.
  EXPECT_EQ(xrAttachSessionActionSets(session_, &attach), XR_ERROR_ACTIONSETS_ALREADY_ATTACHED);
  XrActionCreateInfo late{XR_TYPE_ACTION_CREATE_INFO};
  std::snprintf(late.actionName, sizeof late.actionName, "late");
  std::snprintf(late.localizedActionName, sizeof late.localizedActionName, "Late");
  late.actionType = XR_ACTION_TYPE_FLOAT_INPUT;
  XrAction lateAction = XR_NULL_HANDLE;
  EXPECT_EQ(xrCreateAction(set, &late, &lateAction), XR_ERROR_ACTIONSETS_ALREADY_ATTACHED);

  // The hands take their profile in the first xrSyncActions of the running session, and only
  // then is the change announced.
  const auto profileChanges = [&] {
    // The loop drains every queued event and counts only profile changes. The buffer's type is
    // reset before each poll because xrPollEvent overwrites it, and the runtime rejects a buffer
    // whose type is anything else.
    int changes = 0;
    XrEventDataBuffer event{XR_TYPE_EVENT_DATA_BUFFER};
    while (xrPollEvent(instance_, &event) == XR_SUCCESS) {
      changes += event.type == XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED;
      event = {XR_TYPE_EVENT_DATA_BUFFER};
    }
    return changes;
  };
  // Asserts both hands report the same current profile; XR_NULL_PATH means no profile has been
  // assigned yet.
  const auto expectProfiles = [&](XrPath expected) {
    for (XrPath hand : hands) {
      XrInteractionProfileState profile{XR_TYPE_INTERACTION_PROFILE_STATE};
      ASSERT_EQ(xrGetCurrentInteractionProfile(session_, hand, &profile), XR_SUCCESS);
      EXPECT_EQ(profile.interactionProfile, expected);
    }
  };
  EXPECT_EQ(profileChanges(), 0) << "attaching announces nothing";
  expectProfiles(XR_NULL_PATH);
  XrActiveActionSet active{set, XR_NULL_PATH};
  XrActionsSyncInfo sync{XR_TYPE_ACTIONS_SYNC_INFO};
  sync.countActiveActionSets = 1;
  sync.activeActionSets = &active;
  // XR_SESSION_NOT_FOCUSED is a success code: the call is accepted, but nothing is synced and no
  // profile is assigned.
  EXPECT_EQ(xrSyncActions(session_, &sync), XR_SESSION_NOT_FOCUSED);
  EXPECT_EQ(profileChanges(), 0) << "the session does not run yet";

  Begin();
  Frame();  // frame 1: focused from here on
  Frame();  // frame 2: the timeline's inputs
  // This first sync in a focused session assigns vive to both hands and queues exactly one change
  // event for the two of them.
  ASSERT_EQ(xrSyncActions(session_, &sync), XR_SUCCESS);
  EXPECT_EQ(profileChanges(), 1);
  expectProfiles(vive);

  // With XR_NULL_PATH the state combines both hands, so the larger of 0 and 0.75 is expected.
  const std::pair<XrPath, float> triggers[] = {{hands[0], 0.0f}, {hands[1], 0.75f},
                                               {XR_NULL_PATH, 0.75f}};
  for (const auto& [hand, expected] : triggers) {
    get.subactionPath = hand;
    ASSERT_EQ(xrGetActionStateFloat(session_, &get, &value), XR_SUCCESS);
    EXPECT_TRUE(value.isActive);
    EXPECT_FLOAT_EQ(value.currentState, expected);
  }
  get.action = menu;
  get.subactionPath = hands[0];
  XrActionStateBoolean button{XR_TYPE_ACTION_STATE_BOOLEAN};
  ASSERT_EQ(xrGetActionStateBoolean(session_, &get, &button), XR_SUCCESS);
  EXPECT_TRUE(button.currentState);
  EXPECT_TRUE(button.changedSinceLastSync == XR_FALSE) << "first sync that saw it active";
  get.action = pad;
  get.subactionPath = hands[1];
  XrActionStateVector2f thumb{XR_TYPE_ACTION_STATE_VECTOR2F};
  ASSERT_EQ(xrGetActionStateVector2f(session_, &get, &thumb), XR_SUCCESS);
  EXPECT_FLOAT_EQ(thumb.currentState.x, 0.7f) << "dpad_right is the trackpad's right edge";
  EXPECT_FLOAT_EQ(thumb.currentState.y, 0.0f);
  // The timeline placed the right hand at (0.5, 1, 0.5) in stage space, checked here within 1e-5.
  XrSpaceLocation location{XR_TYPE_SPACE_LOCATION};
  ASSERT_EQ(xrLocateSpace(rightHand, stage, lastDisplayTime_, &location), XR_SUCCESS);
  EXPECT_TRUE(location.locationFlags & XR_SPACE_LOCATION_POSITION_TRACKED_BIT);
  EXPECT_NEAR(location.pose.position.x, 0.5f, 1e-5f);
  EXPECT_NEAR(location.pose.position.y, 1.0f, 1e-5f);
  EXPECT_NEAR(location.pose.position.z, 0.5f, 1e-5f);

  // Wrong type, undeclared subaction path, haptics.
  get.action = trigger;
  // trigger is a float action, so reading it as a boolean is a type mismatch.
  EXPECT_EQ(xrGetActionStateBoolean(session_, &get, &button), XR_ERROR_ACTION_TYPE_MISMATCH);
  XrPath head = XR_NULL_PATH;
  ASSERT_EQ(xrStringToPath(instance_, "/user/head", &head), XR_SUCCESS);
  // /user/head is not among the subaction paths the action declared.
  get.subactionPath = head;
  EXPECT_EQ(xrGetActionStateFloat(session_, &get, &value), XR_ERROR_PATH_UNSUPPORTED);
  XrHapticActionInfo haptic{XR_TYPE_HAPTIC_ACTION_INFO};
  haptic.action = buzz;
  haptic.subactionPath = hands[1];
  XrHapticVibration vibration{XR_TYPE_HAPTIC_VIBRATION};
  vibration.amplitude = 0.5f;
  // XR_MIN_HAPTIC_DURATION asks for the shortest pulse the runtime supports.
  vibration.duration = XR_MIN_HAPTIC_DURATION;
  EXPECT_EQ(xrApplyHapticFeedback(session_, &haptic,
                                  reinterpret_cast<XrHapticBaseHeader*>(&vibration)),
            XR_SUCCESS);
  // Haptic feedback is only accepted on a vibration output action.
  haptic.action = trigger;
  EXPECT_EQ(xrApplyHapticFeedback(session_, &haptic,
                                  reinterpret_cast<XrHapticBaseHeader*>(&vibration)),
            XR_ERROR_ACTION_TYPE_MISMATCH);

  Frame();  // frame 3: the pad is let go, the right hand loses tracking
  ASSERT_EQ(xrSyncActions(session_, &sync), XR_SUCCESS);
  // Later syncs keep the assigned profiles and announce nothing.
  EXPECT_EQ(profileChanges(), 0) << "the profiles stay";
  get.action = pad;
  get.subactionPath = hands[1];
  ASSERT_EQ(xrGetActionStateVector2f(session_, &get, &thumb), XR_SUCCESS);
  // Releasing dpad_right returns x to 0, and the change shows in this sync.
  EXPECT_FLOAT_EQ(thumb.currentState.x, 0.0f);
  EXPECT_TRUE(thumb.changedSinceLastSync);
  ASSERT_EQ(xrLocateSpace(rightHand, stage, lastDisplayTime_, &location), XR_SUCCESS);
  // Losing tracking clears every flag, not only the tracked bits.
  EXPECT_EQ(location.locationFlags, 0u);
}

}  // namespace
