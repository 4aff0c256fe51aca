#ifndef KXTESTMESH_H
#define KXTESTMESH_H

class KxBone;
class KxMesh;
class KxMorph;
class KxSkeleton;

// A skinned arm built in code, for tests that draw or pick meshes.
//
//   figure "Arm" at the origin
//     bone "Upper" at (0, 1, 0)
//       bone "Lower" 0.5 along x from it, with a tip 0.5 further
//   mesh "ArmMesh" on the figure's object: a square tube 0.1 thick around
//   the line y = 1, z = 0 from x = 0 to x = 1, in `rings` rings of four
//   vertices. A vertex at x <= 0.4 follows Upper alone, at x >= 0.6 Lower
//   alone, and between them both, linearly; the bind pose is the rest pose.
//   morph "Bulge": lifts the ring at x = 1 by 0.2 in the bind space.
//   base colour pure red.
struct KxTestArm
{
    KxSkeleton *figure = nullptr;
    KxBone *upper = nullptr;
    KxBone *lower = nullptr;
    KxMorph *bulge = nullptr;
    KxMesh *mesh = nullptr;
};

namespace KxTestSupport {

// The caller owns the figure (or hands it to the scene).
KxTestArm makeSkinnedArm(int rings = 11);
// The weight of Lower at a bind-pose x.
float lowerWeightAt(float x);

}

#endif
