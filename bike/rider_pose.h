// Where a rider's limbs go. In the physics the rider is one rigid body; on
// screen his hands hold the grips, his feet stand on the pegs, reach for
// the ground while dabbing or follow the loose feet after a crash, and his
// head turns toward where he is going. All of it is computed from the
// current bodies and the rider geometry of the bike record. A crash starts
// the loose feet from the foot targets.
#pragma once

struct rider;

// The middle joint of a two-bone limb from root R (bone lengths a, b)
// toward target T, bent toward the hint H. The limb never straightens
// beyond 0.95 (a + b). A target on the root, or a hint on the limb's line,
// gives a joint along whatever direction is left, never NaN.
void rider_solve_limb(float joint[3], const float R[3], float a, const float T[3], float b, const float H[3]);

// The world points the left and right feet aim for, and how far each has
// moved from its peg toward the ground (0 on the peg, 1 fully placed); a
// null weight is skipped.
void rider_foot_targets(const rider* r, float left[3], float right[3], float* left_weight, float* right_weight);

// Bone poses of the skinned body: a translation (the joint's world
// position) and a rotation (3x3, its columns the bone's x, y and z axes in
// the world, stored column after column) per bone. Bones: 0, 1 forearms,
// 2, 3 upper arms, 4, 5 shins, 6, 7 thighs (left first), 8 the pelvis.
void rider_draw_arm_poses(const rider* r, float translations[][3], float rotations[][9]);
void rider_draw_leg_poses(const rider* r, float translations[][3], float rotations[][9]);
// The head model's world position and rotation (columns as above).
void rider_draw_head_pose(const rider* r, float position[3], float rotation[9]);
