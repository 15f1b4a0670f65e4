/*
 * Turns the desktop camera's yaw, pitch, distance and target into a camera-to-world matrix whose
 * rows are right, up, back and the eye, and changes those four values for orbiting, panning,
 * zooming and fixed views. Every other method takes its axes, eye or rays from CameraToWorld, so a
 * change to that row layout reaches all of them. Orbit, Pan and Zoom end in StayAboveFloor, which
 * raises the target and pitch so the eye stays at or above kMinEyeHeight; FrameVolume and ShowView
 * set the values directly.
 */
#include "app/orbit_camera.h"

#include <algorithm>
#include <cmath>

namespace {

// 0.3 degrees per pixel: a 100-pixel drag turns about 0.52 radians.
constexpr float kRadiansPerPixel = 0.3f * 3.14159265f / 180.0f;
constexpr float kMaxPitch = 1.5f;  // about 86 degrees
constexpr float kMinDistance = 0.3f;
constexpr float kMaxDistance = 30.0f;

Vec3 Normalised(Vec3 v) {
  const float length = Length(v);
  // A zero vector comes back unchanged instead of dividing by zero.
  return length > 0.0f ? v * (1.0f / length) : v;
}

// Rows land in m[0..2], m[4..6], m[8..10] and m[12..14]; m[3], m[7] and m[11] stay 0 and m[15]
// stays 1 from the identity.
Matrix4x4 FromRows(Vec3 right, Vec3 up, Vec3 back, Vec3 position) {
  Matrix4x4 m = Matrix4x4::Identity();
  const Vec3 rows[4] = {right, up, back, position};
  for (int r = 0; r < 4; ++r) {
    m.m[4 * r + 0] = rows[r].x;
    m.m[4 * r + 1] = rows[r].y;
    m.m[4 * r + 2] = rows[r].z;
  }
  return m;
}

}  // namespace

void OrbitCamera::CameraAxes(Vec3 axes[3]) const {
  const Matrix4x4 c = CameraToWorld();
  for (int row = 0; row < 3; ++row) axes[row] = {c.m[4 * row], c.m[4 * row + 1], c.m[4 * row + 2]};
}

Vec3 OrbitCamera::Eye() const {
  const Matrix4x4 c = CameraToWorld();
  return {c.m[12], c.m[13], c.m[14]};
}

Matrix4x4 OrbitCamera::CameraToWorld() const {
  const float cy = std::cos(yaw), sy = std::sin(yaw);
  const float cp = std::cos(pitch), sp = std::sin(pitch);
  const Vec3 right = {cy, 0.0f, -sy};
  const Vec3 back = {sy * cp, sp, cy * cp};
  // With yaw and pitch 0: right (1,0,0), back (0,0,1), up (0,1,0), and the eye sits distance along
  // +z from target. The three axes are unit length and orthogonal for any yaw and pitch.
  const Vec3 up = Cross(back, right);
  return FromRows(right, up, back, target + back * distance);
}

Matrix4x4 OrbitCamera::Rotation() const {
  Matrix4x4 c = CameraToWorld();
  Matrix4x4 r = Matrix4x4::Identity();
  for (int row = 0; row < 3; ++row) {
    // Transposing the orthonormal axes gives their inverse rotation, with no translation.
    for (int col = 0; col < 3; ++col) r.m[4 * row + col] = c.m[4 * col + row];
  }
  return r;
}

void OrbitCamera::Orbit(float dx, float dy, Vec3 pivot) {
  // The pivot keeps its camera coordinates, so the camera moves around it.
  Vec3 axes[3];
  CameraAxes(axes);
  const Vec3 fromEye = pivot - Eye();
  // The pivot in camera coordinates; after the turn the eye is placed so the pivot has the same
  // coordinates, then target goes distance along -back from it.
  const Vec3 inCamera = {Dot(fromEye, axes[0]), Dot(fromEye, axes[1]), Dot(fromEye, axes[2])};
  yaw -= dx * kRadiansPerPixel;
  pitch = std::clamp(pitch + dy * kRadiansPerPixel, -kMaxPitch, kMaxPitch);
  CameraAxes(axes);
  const Vec3 eye = pivot - (axes[0] * inCamera.x + axes[1] * inCamera.y + axes[2] * inCamera.z);
  target = eye - axes[2] * distance;
  StayAboveFloor();
}

void OrbitCamera::StayAboveFloor() {
  // Non-finite values are left alone rather than clamped.
  if (!std::isfinite(target.y) || !std::isfinite(pitch)) return;
  target.y = std::max(target.y, kMinEyeHeight);
  // Eye height is target.y + sin(pitch) distance.
  const float lowest = (kMinEyeHeight - target.y) / distance;
  if (std::sin(pitch) < lowest) pitch = std::asin(std::clamp(lowest, -1.0f, 1.0f));
}

void OrbitCamera::Pan(float dx, float dy, float viewHeight, float verticalScale) {
  if (!(viewHeight > 0.0f) || !(verticalScale > 0.0f)) return;
  // The height of the view at the target's distance, in metres per pixel.
  const float metresPerPixel = 2.0f * distance / (verticalScale * viewHeight);
  const Matrix4x4 c = CameraToWorld();
  const Vec3 right = {c.m[0], c.m[1], c.m[2]};
  const Vec3 up = {c.m[4], c.m[5], c.m[6]};
  target = target - right * (dx * metresPerPixel) + up * (dy * metresPerPixel);
  StayAboveFloor();
}

void OrbitCamera::Zoom(float notches) {
  if (!std::isfinite(notches)) return;
  // Each notch multiplies by 0.9: two notches take 3.4 to about 2.75; negative notches move away.
  distance = std::clamp(distance * std::pow(0.9f, notches), kMinDistance, kMaxDistance);
  StayAboveFloor();
}

void OrbitCamera::FrameVolume() {
  target = kVolumeCentre;
  yaw = 0.0f;
  pitch = 0.35f;  // 20 degrees above
  distance = 3.4f;
}

void OrbitCamera::ShowView(View view) {
  target = kVolumeCentre;
  distance = 3.4f;
  // Side: yaw of a quarter turn makes back (1,0,0), viewing from +x. Top stops at kMaxPitch rather
  // than straight down.
  yaw = view == View::Side ? 0.5f * 3.14159265f : 0.0f;
  pitch = view == View::Top ? kMaxPitch : 0.0f;
}

void OrbitCamera::Ray(float x, float y, float width, float height, float horizontalScale,
                      float verticalScale, Vec3* origin, Vec3* direction) const {
  // Pixel centres map to -1..1; y flips so the top row is +1.
  const float ndcX = 2.0f * (x + 0.5f) / width - 1.0f;
  const float ndcY = 1.0f - 2.0f * (y + 0.5f) / height;
  // Dividing by the projection scales undoes the projection on the plane one metre ahead, along
  // -back.
  const Vec3 inCamera = {ndcX / horizontalScale, ndcY / verticalScale, -1.0f};
  const Matrix4x4 c = CameraToWorld();
  const Vec3 right = {c.m[0], c.m[1], c.m[2]};
  const Vec3 up = {c.m[4], c.m[5], c.m[6]};
  const Vec3 back = {c.m[8], c.m[9], c.m[10]};
  *origin = {c.m[12], c.m[13], c.m[14]};
  *direction = Normalised(right * inCamera.x + up * inCamera.y + back * inCamera.z);
}

Matrix4x4 PoseLookingAlong(Vec3 origin, Vec3 direction) {
  // The pose's back points against the direction, so its -z axis looks along it, with right taken
  // against world up.
  const Vec3 back = Normalised(direction * -1.0f);
  Vec3 right = Cross({0.0f, 1.0f, 0.0f}, back);
  if (Length(right) < 1e-4f) right = {1.0f, 0.0f, 0.0f};  // straight up or down
  right = Normalised(right);
  return FromRows(right, Cross(back, right), back, origin);
}
