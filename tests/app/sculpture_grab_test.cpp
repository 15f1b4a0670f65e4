// Holding the sculpture: frames of grips and hand poses against where the sculpture ends up,
// checked through points on it; and the grid's place with the sculpture's pose applied.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "app/grid_placement.h"
#include "app/sculpture_grab.h"

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;

// Row-vector turn about y by the given angle (x towards -z), then a move to `at`.
Matrix4x4 Pose(Vec3 at, float yawDegrees = 0.0f, float pitchDegrees = 0.0f) {
  const float cy = std::cos(yawDegrees * kDegrees), sy = std::sin(yawDegrees * kDegrees);
  const float cp = std::cos(pitchDegrees * kDegrees), sp = std::sin(pitchDegrees * kDegrees);
  // Rows are the images of the axes: x goes to (cy, 0, -sy) and z to (sy, 0, cy), so a positive
  // yaw turns x towards -z.
  Matrix4x4 yaw = Matrix4x4::Identity();
  yaw.m[0] = cy;
  yaw.m[2] = -sy;
  yaw.m[8] = sy;
  yaw.m[10] = cy;
  // Turns about x: y goes to (0, cp, sp) and z to (0, -sp, cp).
  Matrix4x4 pitch = Matrix4x4::Identity();
  pitch.m[5] = cp;
  pitch.m[6] = sp;
  pitch.m[9] = -sp;
  pitch.m[10] = cp;
  // With row vectors the leftmost factor acts first: a point is pitched about x, then yawed about
  // y, then moved to `at`; for example, Pose({}, 90) sends (1, 0, 0) to (0, 0, -1).
  return pitch * yaw * Matrix4x4::Translation(at);
}

Matrix4x4 Inverse(const Matrix4x4& m) {
  Matrix4x4 out;
  // EXPECT rather than ASSERT, so that a helper can return a value; a singular matrix fails the
  // test but the output is still returned.
  EXPECT_TRUE(InvertMatrix(m, out));
  return out;
}

// The first flag is the grip and the second is tracking; the cases below build {true, false, pose}
// by hand for a gripped hand that is lost.
GrabHand Held(const Matrix4x4& pose) { return {true, true, pose}; }
GrabHand Open(const Matrix4x4& pose = Matrix4x4::Identity()) { return {false, true, pose}; }

// Each element is one Update call, with the left hand's and the right hand's state for that frame.
struct Frame {
  GrabHand left, right;
};

// Points on the sculpture (world, where it started) to check a pose by.
const Vec3 kProbes[] = {{0.0f, 1.0f, 0.0f}, {0.7f, 0.2f, -0.4f}, {-1.0f, 2.0f, 1.0f}};

// Compares the grab's pose at each probe point rather than matrix entries. The scale is checked on
// its own with a tighter tolerance, because points alone cannot tell a scale from a move.
void ExpectPlace(const SculptureGrab& grab, const std::function<Vec3(Vec3)>& expected,
                 float scale, const char* name) {
  const Matrix4x4 m = grab.Pose().ToMatrix();
  for (const Vec3& p : kProbes) {
    const Vec3 got = TransformPoint(m, p), want = expected(p);
    EXPECT_NEAR(got.x, want.x, 1e-4f) << name;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << name;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << name;
  }
  EXPECT_NEAR(grab.Pose().scale, scale, 1e-5f) << name;
}

TEST(SculptureGrab, FollowsTheHands) {
  const Vec3 a = {0.1f, 1.1f, 0.3f};
  const Matrix4x4 start = Pose(a), turnedAndMoved = Pose({-0.4f, 1.3f, 0.5f}, 90.0f, 20.0f);
  // Row-vector order: takes a point into the starting hand's frame and then out through the final
  // hand pose, so the sculpture rides rigidly with the hand.
  const Matrix4x4 held = Inverse(start) * turnedAndMoved;
  // The two hands 40 cm apart about (0, 1, 0), along x.
  const Vec3 mid = {0.0f, 1.0f, 0.0f};
  // Left and right hands sit `half` either side of mid along the yawed x axis; at half 0.2 and yaw
  // 0 they are at (-0.2, 1, 0) and (0.2, 1, 0).
  const auto L = [&](float half, float yaw = 0.0f) {
    return Pose(TransformPoint(Pose({}, yaw), {-half, 0.0f, 0.0f}) + mid);
  };
  const auto R = [&](float half, float yaw = 0.0f) {
    return Pose(TransformPoint(Pose({}, yaw), {half, 0.0f, 0.0f}) + mid);
  };
  // The expected map for two-hand cases: scale about mid, then turn about mid.
  const auto aboutMid = [&](float scale, float yaw) {
    return [=](Vec3 p) { return TransformPoint(Pose({}, yaw), (p - mid) * scale) + mid; };
  };
  struct Case {
    const char* name;
    std::vector<Frame> frames;
    std::function<Vec3(Vec3)> expected;
    float scale;
  };
  // Seven frames, 0 to 90 degrees in 15-degree steps; the multiples of 15 are exact in float, so
  // the loop reaches 90.
  std::vector<Frame> quarterTurnInSteps = {{Held(L(0.2f)), Held(R(0.2f))}};
  for (float yaw = 15.0f; yaw <= 90.0f; yaw += 15.0f) {
    quarterTurnInSteps.push_back({Held(L(0.2f, yaw)), Held(R(0.2f, yaw))});
  }
  // Worked clamps: hands going from 0.04 apart to 0.8 apart ask for a scale of 20 and get 10. In
  // the third clamp case, 0.2 to 3.0 gives 10 (not 15), and then moving back to 1.5 halves the
  // distance and gives 5, not 7.5 from the start. The lost-hand case totals (0.1, 0.2, 0): the
  // jump to +3 is ignored, and the return at +0.5 sets a new anchor.
  const Case cases[] = {
      {"one hand moves",
       {{Open(), Held(start)}, {Open(), Held(Pose(a + Vec3{0.5f, 0.2f, -0.3f}))}},
       [](Vec3 p) { return p + Vec3{0.5f, 0.2f, -0.3f}; },
       1.0f},
      {"one hand turns and moves, as held",
       {{Open(), Held(start)}, {Open(), Held(Pose(a, 40.0f))}, {Open(), Held(turnedAndMoved)}},
       [&](Vec3 p) { return TransformPoint(held, p); },
       1.0f},
      {"the left hand holds alike",
       {{Held(start), Open()}, {Held(turnedAndMoved), Open()}},
       [&](Vec3 p) { return TransformPoint(held, p); },
       1.0f},
      {"a hand that moved before its grip moves nothing",
       {{Open(), Open(start)}, {Open(), Open(turnedAndMoved)}, {Open(), Held(turnedAndMoved)}},
       [](Vec3 p) { return p; },
       1.0f},
      {"two hands pulled apart scale about their midpoint",
       {{Held(L(0.2f)), Held(R(0.2f))}, {Held(L(0.4f)), Held(R(0.4f))}},
       aboutMid(2.0f, 0.0f),
       2.0f},
      {"two hands turn the sculpture about their midpoint",
       {{Held(L(0.2f)), Held(R(0.2f))}, {Held(L(0.2f, 45.0f)), Held(R(0.2f, 45.0f))}},
       aboutMid(1.0f, 45.0f),
       1.0f},
      {"a quarter turn in steps", quarterTurnInSteps, aboutMid(1.0f, 90.0f), 1.0f},
      {"hands twisting about their line do not roll it",
       {{Held(L(0.2f)), Held(R(0.2f))},
        {Held(Pose(mid + Vec3{-0.2f, 0, 0}, 0.0f, 70.0f)),
         Held(Pose(mid + Vec3{0.2f, 0, 0}, 0.0f, -50.0f))}},
       [](Vec3 p) { return p; },
       1.0f},
      {"hands both moving carry it along",
       {{Held(L(0.2f)), Held(R(0.2f))},
        {Held(Pose(mid + Vec3{-0.2f, 0.1f, 0.3f})), Held(Pose(mid + Vec3{0.2f, 0.1f, 0.3f}))}},
       [](Vec3 p) { return p + Vec3{0.0f, 0.1f, 0.3f}; },
       1.0f},
      {"releasing one hand goes on with the other without a jump",
       {{Held(L(0.2f)), Held(R(0.2f))},
        {Held(L(0.4f)), Held(R(0.4f))},
        {Open(L(0.4f)), Held(R(0.4f))},
        {Open(L(0.4f)), Held(Pose(mid + Vec3{0.4f, 0.0f, 0.0f} + Vec3{0.0f, 0.25f, 0.0f}))}},
       [&](Vec3 p) { return aboutMid(2.0f, 0.0f)(p) + Vec3{0.0f, 0.25f, 0.0f}; },
       2.0f},
      {"the scale stops at ten times",
       {{Held(L(0.02f)), Held(R(0.02f))}, {Held(L(0.4f)), Held(R(0.4f))}},
       aboutMid(10.0f, 0.0f),
       10.0f},
      {"the scale stops at a tenth",
       {{Held(L(0.4f)), Held(R(0.4f))}, {Held(L(0.011f)), Held(R(0.011f))}},
       aboutMid(0.1f, 0.0f),
       0.1f},
      {"past the clamp, hands moving back answer at once",
       {{Held(L(0.1f)), Held(R(0.1f))}, {Held(L(1.5f)), Held(R(1.5f))},
        {Held(L(0.75f)), Held(R(0.75f))}},
       aboutMid(5.0f, 0.0f),
       5.0f},
      {"hands together give no line: only the midpoint moves it",
       {{Held(Pose(mid)), Held(Pose(mid))},
        {Held(Pose(mid + Vec3{0.1f, 0, 0})), Held(Pose(mid + Vec3{0.1f, 0.001f, 0}))}},
       [](Vec3 p) { return p + Vec3{0.1f, 0.0005f, 0.0f}; },
       1.0f},
      {"an untracked hand freezes it, and it goes on from there when back",
       {{Open(), Held(start)},
        {Open(), Held(Pose(a + Vec3{0.1f, 0, 0}))},
        {Open(), {true, false, Pose(a + Vec3{3.0f, 0, 0})}},
        {Open(), Held(Pose(a + Vec3{0.5f, 0, 0}))},
        {Open(), Held(Pose(a + Vec3{0.5f, 0.2f, 0}))}},
       [](Vec3 p) { return p + Vec3{0.1f, 0.2f, 0.0f}; },
       1.0f},
      {"an untracked second hand freezes a two-hand hold",
       {{Held(L(0.2f)), Held(R(0.2f))},
        {Held(L(0.4f)), {true, false, R(0.4f)}},
        {Held(L(0.4f)), Held(R(0.4f))}},
       [](Vec3 p) { return p; },
       1.0f},
  };
  // Each case starts from a fresh grab, so no hold carries over between cases.
  for (const Case& c : cases) {
    SculptureGrab grab;
    for (const Frame& f : c.frames) grab.Update(f.left, f.right);
    ExpectPlace(grab, c.expected, c.scale, c.name);
  }
}

TEST(SculptureGrab, BadPosesNeverReachThePose) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Overwrites one entry of a good pose. In row-vector layout, 12 to 14 are the position, 5 sits
  // on the y axis row, and 3 is the x row's projective column.
  const auto with = [](int index, float value) {
    Matrix4x4 m = Pose({0.2f, 1.0f, 0.0f}, 30.0f);
    m.m[index] = value;
    return m;
  };
  struct Case {
    const char* name;
    Matrix4x4 pose;
  };
  const Case cases[] = {
      {"NaN position", with(13, nan)},
      {"infinite position", with(12, inf)},
      {"NaN axis", with(5, nan)},
      {"position beyond any room", with(14, 1e9f)},
      {"zero matrix", Matrix4x4{}},
      {"squashed axes", Matrix4x4::Scale({0.5f, 1.0f, 1.0f}) * Pose({0.2f, 1.0f, 0.0f})},
      {"mirrored axes", Matrix4x4::Scale({-1.0f, 1.0f, 1.0f}) * Pose({0.2f, 1.0f, 0.0f})},
      {"projective column", with(3, 0.5f)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(SculptureGrab::IsUsablePose(c.pose)) << c.name;
    // One hand holds, and a bad frame of either hand comes in: nothing moves, nothing goes
    // non-finite, and the next good frames go on from where it stood.
    for (bool second : {false, true}) {
      SculptureGrab grab;
      // The first held frame only anchors; the second moves the sculpture by +0.1 in x.
      grab.Update(Open(), Held(Pose({0.0f, 1.0f, 0.0f})));
      grab.Update(Open(), Held(Pose({0.1f, 1.0f, 0.0f})));
      // A bad left-hand grip arrives while the right hand moves to 0.3. The expectation below
      // shows that the whole frame is dropped, not just the bad hand.
      if (second) {
        grab.Update(Held(c.pose), Held(Pose({0.3f, 1.0f, 0.0f})));
      } else {
        grab.Update(Open(), Held(c.pose));
      }
      // Still the +0.1 from before the bad frame.
      ExpectPlace(grab, [](Vec3 p) { return p + Vec3{0.1f, 0.0f, 0.0f}; }, 1.0f, c.name);
      // The good frame at 0.4 anchors again instead of jumping by 0.3. Then 0.5 adds (0.1, 0.1,
      // 0), for a total of (0.2, 0.1, 0).
      grab.Update(Open(), Held(Pose({0.4f, 1.0f, 0.0f})));
      grab.Update(Open(), Held(Pose({0.5f, 1.1f, 0.0f})));
      ExpectPlace(grab, [](Vec3 p) { return p + Vec3{0.2f, 0.1f, 0.0f}; }, 1.0f, c.name);
    }
  }
}

TEST(SculptureGrab, ResetPutsItBackAndAHoldGoesOnFromThere) {
  SculptureGrab grab;
  grab.Update(Held(Pose({-0.2f, 1.0f, 0.0f})), Held(Pose({0.2f, 1.0f, 0.0f})));
  grab.Update(Held(Pose({-0.5f, 1.2f, 0.1f}, 10.0f)), Held(Pose({0.5f, 1.4f, 0.0f})));
  // Makes sure there is a move for Reset to undo.
  ASSERT_FALSE(grab.Pose().IsIdentity());
  EXPECT_TRUE(grab.Holding());
  // Reset clears the pose but not the hold, as Holding stays true until both hands open.
  grab.Reset();
  EXPECT_TRUE(grab.Pose().IsIdentity());
  // Still held: the next frame anchors there, the one after moves by the hands' change.
  grab.Update(Held(Pose({-0.5f, 1.2f, 0.1f})), Held(Pose({0.5f, 1.4f, 0.0f})));
  EXPECT_TRUE(grab.Pose().IsIdentity());
  grab.Update(Held(Pose({-0.5f, 1.3f, 0.1f})), Held(Pose({0.5f, 1.5f, 0.0f})));
  ExpectPlace(grab, [](Vec3 p) { return p + Vec3{0.0f, 0.1f, 0.0f}; }, 1.0f, "after reset");
  grab.Update(Open(), Open());
  EXPECT_FALSE(grab.Holding());
}

TEST(SculptureGrab, ThePlacedGridMapsStrokesBackToTheSameSamples) {
  const Matrix4x4 gridToWorld = GridToWorld();
  Matrix4x4 worldToGrid;
  ASSERT_TRUE(InvertMatrix(gridToWorld, worldToGrid));
  Matrix4x4 placedGridToWorld, placedWorldToGrid;
  // Unmoved: the same matrices, bit for bit, so records are as they always were.
  PlaceGrid(SculpturePose{}, gridToWorld, worldToGrid, &placedGridToWorld, &placedWorldToGrid);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(placedGridToWorld.m[i], gridToWorld.m[i]);
    EXPECT_EQ(placedWorldToGrid.m[i], worldToGrid.m[i]);
  }
  // Held anywhere, at any scale: a sample's place in the world maps back to the sample.
  SculptureGrab grab;
  grab.Update(Held(Pose({-0.2f, 1.0f, 0.0f})), Held(Pose({0.2f, 1.0f, 0.0f})));
  // The hands go from 0.4 m apart to |(1.2, -0.8, -0.6)| ≈ 1.56 m apart, a scale near 3.9, which
  // is why the assert below expects more than 2.
  grab.Update(Held(Pose({-0.9f, 1.9f, 0.4f})), Held(Pose({0.3f, 1.1f, -0.2f})));
  const SculpturePose& pose = grab.Pose();
  ASSERT_GT(pose.scale, 2.0f);
  PlaceGrid(pose, gridToWorld, worldToGrid, &placedGridToWorld, &placedWorldToGrid);
  for (const Vec3 sample : {Vec3{0, 0, 0}, Vec3{96, 96, 96}, Vec3{191, 17, 150}}) {
    const Vec3 world = TransformPoint(placedGridToWorld, sample);
    const Vec3 back = TransformPoint(placedWorldToGrid, world);
    // Grid samples are compared in grid units, with a looser tolerance than the world check below.
    EXPECT_NEAR(back.x, sample.x, 1e-3f);
    EXPECT_NEAR(back.y, sample.y, 1e-3f);
    EXPECT_NEAR(back.z, sample.z, 1e-3f);
    // The sculpture's pose is applied after grid-to-world, on the world side.
    const Vec3 expected = TransformPoint(pose.ToMatrix(), TransformPoint(gridToWorld, sample));
    EXPECT_NEAR(world.x, expected.x, 1e-4f);
    EXPECT_NEAR(world.y, expected.y, 1e-4f);
    EXPECT_NEAR(world.z, expected.z, 1e-4f);
  }
}

}  // namespace
