/*
 * Builds the small figure that the tests share: three bones, an object with two morphs, and float
 * properties, some with flags that keep them out of a pose. The pieces are joined from the figure
 * outwards and handed back as plain pointers into it. Bones and properties are added in the order
 * that tests rely on when they use an index.
 */
#include "kxtestfigure.h"

#include "kxbone.h"
#include "kxfloatproperty.h"
#include "kxmorph.h"
#include "kxobject.h"
#include "kxskeleton.h"

namespace {

// Starts at 0. The property stays with its node; the pointer is returned so that the caller can
// set flags on it.
KxFloatProperty *addFloat(KxNode *node, const QString &name, const QString &label)
{
    auto *property = new KxFloatProperty(node, name, label, 0.0f);
    node->addProperty(property);
    return property;
}

}

namespace KxTestSupport {

KxTestFigure makeTestFigure(const QString &name)
{
    KxTestFigure f;
    f.figure = new KxSkeleton(name);

    f.hip = new KxBone(QStringLiteral("Hip"));
    f.figure->addBone(f.hip);

    f.chest = new KxBone(QStringLiteral("Chest"));
    f.chest->setParentBone(f.hip);
    f.chest->setRotationOrder(KxRotationOrder::ZXY);
    f.figure->addBone(f.chest);

    f.mirror = new KxBone(QStringLiteral("ChestMirror"));
    f.mirror->setParentBone(f.hip);
    f.mirror->setFollowBone(f.chest);
    f.figure->addBone(f.mirror);

    // Named after the figure, for example "FigureObject" for the default name.
    auto *object = new KxObject(name + QStringLiteral("Object"));
    f.smile = new KxMorph(QStringLiteral("Smile"));
    f.frown = new KxMorph(QStringLiteral("Frown"));
    f.frown->getValueChannel()->setHidden(true);
    object->addModifier(f.smile);
    object->addModifier(f.frown);
    f.figure->setObject(object);

    f.blink = addFloat(f.figure, QStringLiteral("Blink"), QStringLiteral("Blink"));
    f.eyeScale = addFloat(f.figure, QStringLiteral("EyeScale"), QStringLiteral("Eye Scale"));
    f.secret = addFloat(f.figure, QStringLiteral("Secret"), QStringLiteral("Secret"));
    f.secret->setHidden(true);
    f.locked = addFloat(f.figure, QStringLiteral("Locked"), QStringLiteral("Locked"));
    f.locked->setCanAnimate(false);
    f.brow = addFloat(f.figure, QStringLiteral("Brow"), QStringLiteral("Brow"));

    f.curl = addFloat(f.chest, QStringLiteral("Curl"), QStringLiteral("Curl"));
    return f;
}

}
