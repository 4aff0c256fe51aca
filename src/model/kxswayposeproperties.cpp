/*
 * Walks one node twice, first the modifiers of its object for morph channels and then its own
 * properties for the rest, appending so that entries already in the caller's list stay.
 */
#include "kxswayposeproperties.h"

#include "kxfloatproperty.h"
#include "kxmorph.h"
#include "kxnode.h"
#include "kxobject.h"

void collectPoseProperties(KxNode *node, QList<KxFloatProperty *> &list)
{
    if (!node)
        return;

    // A node without an object skips the morphs but still offers its own properties.
    if (KxObject *object = node->getObject()) {
        const int count = object->getNumModifiers();
        for (int i = 0; i < count; ++i) {
            KxMorph *morph = qobject_cast<KxMorph *>(object->getModifier(i));
            // Morph channels count even when hidden.
            if (morph && morph->getValueChannel())
                list.append(morph->getValueChannel());
        }
    }

    const int count = node->getNumProperties();
    for (int i = 0; i < count; ++i) {
        // A property of another kind casts to null and is passed over.
        KxFloatProperty *property = qobject_cast<KxFloatProperty *>(node->getProperty(i));
        if (!property)
            continue;
        if (property->getXYZInterest() != KxProperty::NoInterest)
            continue;
        // Leaves out the general scale and every other scale-like control.
        if (property->getLabel().contains(QLatin1String("scale"), Qt::CaseInsensitive))
            continue;
        if (property->isHidden() || !property->canAnimate())
            continue;
        list.append(property);
    }
}
