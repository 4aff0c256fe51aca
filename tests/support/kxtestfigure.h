#ifndef KXTESTFIGURE_H
#define KXTESTFIGURE_H

#include <QString>

class KxBone;
class KxFloatProperty;
class KxMorph;
class KxSkeleton;

// A small figure built in code, for tests that need real bones, morphs and
// properties without reading a file.
//
//   figure "Figure" (rotation order XYZ)
//     bone "Hip"                       (root, order XYZ)
//       bone "Chest"                   (order ZXY, property "Curl")
//       bone "ChestMirror"             (follows Chest)
//   morphs on the figure's object: "Smile", "Frown" (value channel hidden)
//   figure properties, in this order:
//     "Blink"    label "Blink"      pose property
//     "EyeScale" label "Eye Scale"  left out: label mentions scale
//     "Secret"   label "Secret"     left out: hidden
//     "Locked"   label "Locked"     left out: cannot be animated
//     "Brow"     label "Brow"       pose property
//
// So the figure's node list is Hip, Chest, Figure and its pose properties
// are Smile's and Frown's value channels, Blink, Brow.
struct KxTestFigure
{
    KxSkeleton *figure = nullptr;
    KxBone *hip = nullptr;
    KxBone *chest = nullptr;
    KxBone *mirror = nullptr;
    KxMorph *smile = nullptr;
    KxMorph *frown = nullptr;
    KxFloatProperty *blink = nullptr;
    KxFloatProperty *eyeScale = nullptr;
    KxFloatProperty *secret = nullptr;
    KxFloatProperty *locked = nullptr;
    KxFloatProperty *brow = nullptr;
    KxFloatProperty *curl = nullptr;
};

namespace KxTestSupport {

// The caller owns the figure (or hands it to the scene).
KxTestFigure makeTestFigure(const QString &name = QStringLiteral("Figure"));

}

#endif
