#include "kxswaynodedata.h"

#include "kxswayposeproperties.h"

#include "kxfloatproperty.h"
#include "kxnode.h"

KxSwayNodeData::KxSwayNodeData()
    : KxBase(nullptr, QString())
{
    m_rot.makeIdentity();
}

KxSwayNodeData::~KxSwayNodeData() = default;

void KxSwayNodeData::setPropertyValue(KxFloatProperty *property, double value)
{
    if (property)
        m_propertyValues.insert(property, value);
}

void KxSwayNodeData::setPos(KxVec3 pos)
{
    m_pos = pos;
}

void KxSwayNodeData::setScale(KxVec3 scale, double genScale)
{
    m_scale = scale;
    m_genScale = genScale;
}

void KxSwayNodeData::setRot(KxQuat rot)
{
    m_rot = rot;
}

void KxSwayNodeData::addPropVal(KxNode *node, QString name, double val)
{
    if (!node)
        return;
    QList<KxFloatProperty *> properties;
    collectPoseProperties(node, properties);
    // Every match gets the value: a morph is addressed through its owner's
    // name, an ordinary property by its own name.
    for (KxFloatProperty *property : qAsConst(properties)) {
        const KxBase *owner = property->getOwner();
        if ((owner && owner->objectName() == name) || property->objectName() == name)
            m_propertyValues.insert(property, val);
    }
}
