// The desktop camera: it never goes below the floor, it turns about the point a drag began on,
// and its front, side and top views show the whole working volume.
#include <gtest/gtest.h>

#include <cmath>

#include "app/desktop_loop.h"
#include "app/orbit_camera.h"

namespace {

// Where a world point shows in a 1280 x 720 desktop view: normalised device x and y, and
// whether it is in front of the eye.
struct Shown {
  float x, y;
  bool inFront;
};
Shown Project(const OrbitCamera& camera, Vec3 world) {
  const Matrix4x4 c = camera.CameraToWorld();
  const Vec3 d = world - camera.Eye();
  const Vec3 inCamera = {Dot(d, {c.m[0], c.m[1], c.m[2]}), Dot(d, {c.m[4], c.m[5], c.m[6]}),
                         Dot(d, {c.m[8], c.m[9], c.m[10]})};
  const Matrix4x4 projection = DesktopProjection(1280.0f / 720.0f);
  const float depth = -inCamera.z;
  return {inCamera.x * projection.m[0] / depth, inCamera.y * projection.m[5] / depth, depth > 0};
}

TEST(OrbitCamera, TheEyeStaysAboveTheFloor) {
  struct Case {
    const char* name;
    void (*act)(OrbitCamera&);
  };
  const Case cases[] = {
      {"zoomed out looking up", [](OrbitCamera& c) { c.pitch = -0.6f; c.Zoom(-30.0f); }},
      {"orbited from below", [](OrbitCamera& c) { c.Orbit(0.0f, -400.0f); }},
      {"orbited far down about a point", [](OrbitCamera& c) { c.Orbit(50.0f, -2000.0f, {0.5f, 0.2f, 0.5f}); }},
      {"panned down", [](OrbitCamera& c) { c.Pan(0.0f, -5000.0f, 720.0f, 1.0f); }},
      {"moved down by keys", [](OrbitCamera& c) { c.target.y = -3.0f; c.StayAboveFloor(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrbitCamera camera;
    c.act(camera);
    EXPECT_GE(camera.Eye().y, OrbitCamera::kMinEyeHeight - 1e-4f);
    EXPECT_TRUE(std::isfinite(camera.pitch));
  }
}

TEST(OrbitCamera, ADragTurnsAboutItsPivotWhichStaysInPlace) {
  OrbitCamera camera;
  const Vec3 pivot = {0.3f, 0.8f, 0.4f};  // on the sculpture's surface, under the cursor
  const Shown before = Project(camera, pivot);
  camera.Orbit(120.0f, 40.0f, pivot);
  const Shown after = Project(camera, pivot);
  EXPECT_NEAR(after.x, before.x, 1e-4f);
  EXPECT_NEAR(after.y, before.y, 1e-4f);
  EXPECT_NEAR(Length(camera.Eye() - pivot), Length(OrbitCamera().Eye() - pivot), 1e-4f)
      << "the eye keeps its distance from the pivot";
  EXPECT_GT(std::abs(camera.yaw), 0.5f);
}

TEST(OrbitCamera, FrontSideAndTopViewsShowTheWholeVolume) {
  struct Case {
    OrbitCamera::View view;
    Vec3 looking;  // along the view direction
  };
  const Case cases[] = {{OrbitCamera::View::Front, {0, 0, -1}},
                        {OrbitCamera::View::Side, {-1, 0, 0}},
                        {OrbitCamera::View::Top, {0, -1, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.view));
    OrbitCamera camera;
    camera.Orbit(300.0f, 100.0f);
    camera.ShowView(c.view);
    const Matrix4x4 m = camera.CameraToWorld();
    const Vec3 forward = {-m.m[8], -m.m[9], -m.m[10]};
    EXPECT_GT(Dot(forward, c.looking), 0.99f);
    EXPECT_GE(camera.Eye().y, OrbitCamera::kMinEyeHeight);
    for (int corner = 0; corner < 8; ++corner) {
      const Vec3 p = {corner & 1 ? 1.0f : -1.0f, corner & 2 ? 2.0f : 0.0f, corner & 4 ? 1.0f : -1.0f};
      const Shown shown = Project(camera, p);
      EXPECT_TRUE(shown.inFront);
      EXPECT_LE(std::abs(shown.x), 1.0f) << corner;
      EXPECT_LE(std::abs(shown.y), 1.0f) << corner;
    }
  }
}

}  // namespace
