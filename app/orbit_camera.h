#pragma once
// The desktop window's camera: it circles a target point (the sculpture's middle to begin with)
// at a distance, turned by yaw about the vertical and pitch above or below the horizon. Mouse
// drags orbit (about a pivot: the surface point under the cursor) and pan, the wheel zooms, and
// keys bring the whole working volume into view from the front, the side or the top. The eye
// never goes below the floor, where nothing of the scene would show. Matrices are row-vector
// (v' = v x M), as everywhere in the program.
#include "base/math_types.h"

class OrbitCamera {
 public:
  // The start: 2 m in front of the sculpture's middle, level, as the window always began.
  Vec3 target{0.0f, 1.0f, 0.0f};
  float yaw = 0.0f;    // radians; 0 looks along -z
  float pitch = 0.0f;  // radians; positive looks down on the target
  float distance = 2.0f;

  Vec3 Eye() const;
  // Camera to world: its rows are the camera's right, up and back axes, then the eye.
  Matrix4x4 CameraToWorld() const;
  // World to camera, rotation only (the eye's translation is applied separately).
  Matrix4x4 Rotation() const;

  // The middle of the 2 m working volume, which stands on the floor.
  static constexpr Vec3 kVolumeCentre{0.0f, 1.0f, 0.0f};
  // The lowest the eye goes: just above the floor (y = 0).
  static constexpr float kMinEyeHeight = 0.05f;

  // Pixels dragged with the orbit button: 0.3 degrees each; pitch stays short of the poles. The
  // camera turns about pivot, which stays where it shows in the view.
  void Orbit(float dx, float dy, Vec3 pivot = kVolumeCentre);
  // Pixels dragged with the pan button: the target moves in the view plane, a pixel at the
  // target's distance per pixel for a view of the given height and vertical scale (projection
  // m[5]).
  void Pan(float dx, float dy, float viewHeight, float verticalScale);
  // Wheel notches, positive away from the user: each brings the camera a tenth closer.
  void Zoom(float notches);
  // The 2 m cube of the sculpture, whole, from the front and a little above.
  void FrameVolume();
  enum class View { Front, Side, Top };
  // The whole volume straight from the front (looking along -z), the right side (along -x) or
  // above (looking down, as far as the poles allow).
  void ShowView(View view);
  // Raises the eye back above the floor: the pitch first, the target when that is not enough.
  void StayAboveFloor();

  // The ray through window pixel (x, y) of a width x height view with the given projection's
  // scales (m[0], m[5]); direction normalised.
  void Ray(float x, float y, float width, float height, float horizontalScale,
           float verticalScale, Vec3* origin, Vec3* direction) const;

 private:
  // Right, up and back in world coordinates.
  void CameraAxes(Vec3 axes[3]) const;
};

// A pose (rows: right, up, back, position) at origin whose -z axis points along direction.
Matrix4x4 PoseLookingAlong(Vec3 origin, Vec3 direction);
