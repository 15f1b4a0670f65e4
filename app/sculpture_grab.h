#pragma once
// Holding the sculpture in the hands. While one grip is held the sculpture moves and turns with
// that hand, rigidly, as if held. With both grips held it follows the two hands: their midpoint
// carries it, the line between them turns it (about the midpoint) and their distance scales it.
// Letting go of one hand goes on with the other from where the sculpture is.
//
// The result is the sculpture's place in the room, a similarity applied after the grid's own
// placement: p -> scale * (p R) + translation (row vectors). It is a way of looking at the
// sculpture, not part of it: records stay in grid coordinates, so a stroke at the same place on
// the sculpture makes the same record wherever the sculpture stands.
//
// Every change is measured from an anchor, the sculpture's place and the hands' poses when the
// current hold began. A hand that is untracked, or whose pose is not a finite rigid pose, freezes
// the sculpture where it is; once all gripping hands are back, the hold starts again from there,
// so nothing jumps.
#include "base/math_types.h"

// A unit quaternion; Then() composes rotations in the order they are applied.
struct Rotation {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

  // The rotation part of a rigid row-vector matrix (normalised).
  static Rotation FromMatrix(const Matrix4x4& m);
  // The shortest turn taking unit vector from onto unit vector to; the two must not point
  // (nearly) opposite ways.
  static Rotation Between(Vec3 from, Vec3 to);
  // This rotation, then next.
  Rotation Then(const Rotation& next) const;
  Rotation Inverse() const { return {-x, -y, -z, w}; }
  Vec3 Apply(Vec3 v) const;
  // Row-vector 3x3 in the upper left, the rest identity.
  Matrix4x4 ToMatrix() const;
};

// The sculpture's place in the room: scale, then rotation, then translation.
struct SculpturePose {
  float scale = 1.0f;
  Rotation rotation;
  Vec3 translation;

  // Exactly where it started: grid placement unchanged, records bit for bit as without a hold.
  bool IsIdentity() const;
  Matrix4x4 ToMatrix() const;
  Matrix4x4 InverseMatrix() const;
};

// One hand as the grab sees it this frame: grip held, pose tracked, world pose.
struct GrabHand {
  bool gripped = false;
  bool valid = false;
  Matrix4x4 pose;
};

class SculptureGrab {
 public:
  // Scale relative to where the sculpture started.
  static constexpr float kMinScale = 0.1f;
  static constexpr float kMaxScale = 10.0f;
  // Hands closer than this (metres) give no line to turn or scale by: only the midpoint moves
  // the sculpture until they part again.
  static constexpr float kMinHandSpan = 0.02f;

  // Once a frame, before anything uses the pose.
  void Update(const GrabHand& left, const GrabHand& right);
  // Back where it started; a hold in progress goes on from there.
  void Reset();

  const SculpturePose& Pose() const { return pose_; }
  // Whether any grip is held.
  bool Holding() const { return holding_; }

  // A pose usable for holding: finite, within reach, its axes a rotation.
  static bool IsUsablePose(const Matrix4x4& pose);

 private:
  enum class Hold { None, Left, Right, Both };
  void Anchor(Hold hold, const GrabHand& left, const GrabHand& right);
  SculpturePose OneHand(const Matrix4x4& hand) const;
  SculpturePose TwoHands(Vec3 left, Vec3 right, bool* reanchor) const;

  SculpturePose pose_;
  bool holding_ = false;
  // The current hold's anchor: None until all its hands are usable.
  Hold anchored_ = Hold::None;
  SculpturePose anchorPose_;
  Rotation anchorHandRotation_;  // one hand
  Vec3 anchorHandPosition_;
  Vec3 anchorMidpoint_;          // two hands
  Vec3 anchorDirection_;         // unit, from left to right
  float anchorSpan_ = 0.0f;
};

// The grid's place with the sculpture's pose applied after it, and its inverse. The identity
// pose leaves both matrices as they are, bit for bit.
void PlaceGrid(const SculpturePose& pose, const Matrix4x4& gridToWorld,
               const Matrix4x4& worldToGrid, Matrix4x4* placedGridToWorld,
               Matrix4x4* placedWorldToGrid);
