#include "app/sculpture_grab.h"

#include <algorithm>
#include <cmath>

namespace {

// Tracking spaces are rooms, not continents: a position farther out than this is a fault.
constexpr float kMaxReachMetres = 10000.0f;
// Past this angle between the anchor's line and the hands' line the hold is anchored again, so
// the turn is always measured across well under half a circle (where the shortest turn is
// unambiguous); a flip beyond kFlipCosine within one frame is not turned at all.
constexpr float kReanchorCosine = 0.5f;
constexpr float kFlipCosine = -0.9f;

Vec3 Position(const Matrix4x4& m) { return {m.m[12], m.m[13], m.m[14]}; }

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool Finite(const SculpturePose& p) {
  return std::isfinite(p.scale) && Finite(p.translation) && std::isfinite(p.rotation.x) &&
         std::isfinite(p.rotation.y) && std::isfinite(p.rotation.z) &&
         std::isfinite(p.rotation.w);
}

Rotation Normalised(Rotation q) {
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!(length > 1e-6f) || !std::isfinite(length)) return {};
  const float inverse = 1.0f / length;
  return {q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse};
}

}  // namespace

Rotation Rotation::FromMatrix(const Matrix4x4& r) {
  // Shepperd's method on the column-vector matrix M = R^T (rows of R are the turned axes).
  const auto M = [&r](int i, int j) { return r.m[4 * j + i]; };
  const float trace = M(0, 0) + M(1, 1) + M(2, 2);
  Rotation q;
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(M(2, 1) - M(1, 2)) / s, (M(0, 2) - M(2, 0)) / s, (M(1, 0) - M(0, 1)) / s, 0.25f * s};
  } else if (M(0, 0) > M(1, 1) && M(0, 0) > M(2, 2)) {
    const float s = std::sqrt(1.0f + M(0, 0) - M(1, 1) - M(2, 2)) * 2.0f;
    q = {0.25f * s, (M(0, 1) + M(1, 0)) / s, (M(0, 2) + M(2, 0)) / s, (M(2, 1) - M(1, 2)) / s};
  } else if (M(1, 1) > M(2, 2)) {
    const float s = std::sqrt(1.0f + M(1, 1) - M(0, 0) - M(2, 2)) * 2.0f;
    q = {(M(0, 1) + M(1, 0)) / s, 0.25f * s, (M(1, 2) + M(2, 1)) / s, (M(0, 2) - M(2, 0)) / s};
  } else {
    const float s = std::sqrt(1.0f + M(2, 2) - M(0, 0) - M(1, 1)) * 2.0f;
    q = {(M(0, 2) + M(2, 0)) / s, (M(1, 2) + M(2, 1)) / s, 0.25f * s, (M(1, 0) - M(0, 1)) / s};
  }
  return Normalised(q);
}

Rotation Rotation::Between(Vec3 from, Vec3 to) {
  const Vec3 axis = Cross(from, to);
  return Normalised({axis.x, axis.y, axis.z, 1.0f + Dot(from, to)});
}

Rotation Rotation::Then(const Rotation& n) const {
  // The Hamilton product n * this: this rotation is applied first.
  return Normalised({n.w * x + n.x * w + n.y * z - n.z * y,
                     n.w * y - n.x * z + n.y * w + n.z * x,
                     n.w * z + n.x * y - n.y * x + n.z * w,
                     n.w * w - n.x * x - n.y * y - n.z * z});
}

Vec3 Rotation::Apply(Vec3 v) const {
  const Vec3 u = {x, y, z};
  const Vec3 t = Cross(u, v) * 2.0f;
  return v + t * w + Cross(u, t);
}

Matrix4x4 Rotation::ToMatrix() const {
  Matrix4x4 r = Matrix4x4::Identity();
  r.m[0] = 1.0f - 2.0f * (y * y + z * z);
  r.m[1] = 2.0f * (x * y + w * z);
  r.m[2] = 2.0f * (x * z - w * y);
  r.m[4] = 2.0f * (x * y - w * z);
  r.m[5] = 1.0f - 2.0f * (x * x + z * z);
  r.m[6] = 2.0f * (y * z + w * x);
  r.m[8] = 2.0f * (x * z + w * y);
  r.m[9] = 2.0f * (y * z - w * x);
  r.m[10] = 1.0f - 2.0f * (x * x + y * y);
  return r;
}

bool SculpturePose::IsIdentity() const {
  return scale == 1.0f && rotation.x == 0.0f && rotation.y == 0.0f && rotation.z == 0.0f &&
         rotation.w == 1.0f && translation.x == 0.0f && translation.y == 0.0f &&
         translation.z == 0.0f;
}

Matrix4x4 SculpturePose::ToMatrix() const {
  Matrix4x4 m = rotation.ToMatrix();
  for (int i = 0; i < 12; ++i) {
    if (i % 4 != 3) m.m[i] *= scale;
  }
  m.m[12] = translation.x;
  m.m[13] = translation.y;
  m.m[14] = translation.z;
  return m;
}

Matrix4x4 SculpturePose::InverseMatrix() const {
  // p = ((p' - t) R^-1) / s, built directly rather than by a general inverse.
  const Rotation back = rotation.Inverse();
  Matrix4x4 m = back.ToMatrix();
  const float inverseScale = 1.0f / scale;
  for (int i = 0; i < 12; ++i) {
    if (i % 4 != 3) m.m[i] *= inverseScale;
  }
  const Vec3 t = back.Apply({-translation.x, -translation.y, -translation.z}) * inverseScale;
  m.m[12] = t.x;
  m.m[13] = t.y;
  m.m[14] = t.z;
  return m;
}

bool SculptureGrab::IsUsablePose(const Matrix4x4& pose) {
  for (float value : pose.m) {
    if (!std::isfinite(value)) return false;
  }
  const Vec3 at = Position(pose);
  if (std::fabs(at.x) > kMaxReachMetres || std::fabs(at.y) > kMaxReachMetres ||
      std::fabs(at.z) > kMaxReachMetres) {
    return false;
  }
  if (std::fabs(pose.m[3]) > 1e-3f || std::fabs(pose.m[7]) > 1e-3f ||
      std::fabs(pose.m[11]) > 1e-3f || std::fabs(pose.m[15] - 1.0f) > 1e-3f) {
    return false;
  }
  const Vec3 axes[3] = {{pose.m[0], pose.m[1], pose.m[2]},
                        {pose.m[4], pose.m[5], pose.m[6]},
                        {pose.m[8], pose.m[9], pose.m[10]}};
  for (const Vec3& axis : axes) {
    const float length = Length(axis);
    if (!(length > 0.9f && length < 1.1f)) return false;
  }
  // A right-handed turn, not a mirror or a collapsed frame.
  return Dot(Cross(axes[0], axes[1]), axes[2]) > 0.5f;
}

void SculptureGrab::Update(const GrabHand& left, const GrabHand& right) {
  const Hold hold = left.gripped    ? (right.gripped ? Hold::Both : Hold::Left)
                    : right.gripped ? Hold::Right
                                    : Hold::None;
  holding_ = hold != Hold::None;
  if (hold == Hold::None) {
    anchored_ = Hold::None;
    return;
  }
  const bool leftUsable = !left.gripped || (left.valid && IsUsablePose(left.pose));
  const bool rightUsable = !right.gripped || (right.valid && IsUsablePose(right.pose));
  if (!leftUsable || !rightUsable) {
    // Frozen where it is; the hold starts again once the hands are back.
    anchored_ = Hold::None;
    return;
  }
  if (anchored_ != hold) {
    Anchor(hold, left, right);
    return;
  }
  bool reanchor = false;
  const SculpturePose next = hold == Hold::Both
                                 ? TwoHands(Position(left.pose), Position(right.pose), &reanchor)
                                 : OneHand(hold == Hold::Left ? left.pose : right.pose);
  if (!Finite(next)) {
    anchored_ = Hold::None;
    return;
  }
  pose_ = next;
  if (reanchor) Anchor(hold, left, right);
}

void SculptureGrab::Reset() {
  pose_ = SculpturePose{};
  anchored_ = Hold::None;
}

void SculptureGrab::Anchor(Hold hold, const GrabHand& left, const GrabHand& right) {
  anchored_ = hold;
  anchorPose_ = pose_;
  if (hold == Hold::Both) {
    const Vec3 l = Position(left.pose), r = Position(right.pose);
    anchorMidpoint_ = (l + r) * 0.5f;
    anchorSpan_ = Length(r - l);
    anchorDirection_ = anchorSpan_ >= kMinHandSpan ? (r - l) * (1.0f / anchorSpan_) : Vec3{};
    return;
  }
  const Matrix4x4& hand = hold == Hold::Left ? left.pose : right.pose;
  anchorHandRotation_ = Rotation::FromMatrix(hand);
  anchorHandPosition_ = Position(hand);
}

SculpturePose SculptureGrab::OneHand(const Matrix4x4& hand) const {
  // The hand's change since the anchor, applied after the anchor's place: undo the anchor
  // hand's pose, then apply the hand's pose now.
  const Rotation turn = anchorHandRotation_.Inverse().Then(Rotation::FromMatrix(hand));
  SculpturePose next;
  next.scale = anchorPose_.scale;
  next.rotation = anchorPose_.rotation.Then(turn);
  next.translation = turn.Apply(anchorPose_.translation - anchorHandPosition_) + Position(hand);
  return next;
}

SculpturePose SculptureGrab::TwoHands(Vec3 left, Vec3 right, bool* reanchor) const {
  const Vec3 midpoint = (left + right) * 0.5f;
  const float span = Length(right - left);
  SculpturePose next = anchorPose_;
  if (span < kMinHandSpan || anchorSpan_ < kMinHandSpan) {
    // No line between the hands: the midpoint carries the sculpture, and the hold is anchored
    // again until the hands part.
    next.translation = anchorPose_.translation + (midpoint - anchorMidpoint_);
    *reanchor = true;
    return next;
  }
  const Vec3 direction = (right - left) * (1.0f / span);
  const float cosine = Dot(anchorDirection_, direction);
  Rotation turn;
  if (cosine > kFlipCosine) {
    turn = Rotation::Between(anchorDirection_, direction);
  }
  if (cosine < kReanchorCosine) *reanchor = true;
  next.scale = std::clamp(anchorPose_.scale * (span / anchorSpan_), kMinScale, kMaxScale);
  // At the clamp the hold starts again from there, so moving the hands back answers at once.
  if (next.scale == kMinScale || next.scale == kMaxScale) *reanchor = true;
  const float ratio = next.scale / anchorPose_.scale;
  next.rotation = anchorPose_.rotation.Then(turn);
  next.translation = turn.Apply((anchorPose_.translation - anchorMidpoint_) * ratio) + midpoint;
  return next;
}

void PlaceGrid(const SculpturePose& pose, const Matrix4x4& gridToWorld,
               const Matrix4x4& worldToGrid, Matrix4x4* placedGridToWorld,
               Matrix4x4* placedWorldToGrid) {
  if (pose.IsIdentity()) {
    *placedGridToWorld = gridToWorld;
    *placedWorldToGrid = worldToGrid;
    return;
  }
  *placedGridToWorld = gridToWorld * pose.ToMatrix();
  *placedWorldToGrid = pose.InverseMatrix() * worldToGrid;
}
