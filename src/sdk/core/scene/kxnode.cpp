/*
 * Gives a scene node its animatable transform: ten float controls that getLocalTransform() samples
 * at a time and combines with the origin and the rest rotation and scale. World transforms
 * multiply the local ones up the parent chain. The controls sit both in a fixed array, indexed
 * like kControls, and in the general property list, so a property that dies must be dropped from
 * both. The node owns its data items, its object and its properties, and deletes them in that
 * order.
 */
#include "kxnode.h"
#include "kxelementdata.h"
#include "kxfloatproperty.h"
#include "kxobject.h"
#include "kxproperty.h"
#include "kxscene.h"

#include <QtDebug>

#include <cmath>

namespace {

struct ControlInfo
{
    const char *name;
    const char *label;
    int interest;
    float value;
};

// The order is fixed: 0-2 translate, 3-5 rotate in degrees, 6-8 scale per axis, 9 scale overall.
// The methods below index m_controls by these numbers, and the last column also stands in for a
// control that has been deleted.
const ControlInfo kControls[10] = {
    {"xTran", "X Translate", KxProperty::XInterest, 0.0f},
    {"yTran", "Y Translate", KxProperty::YInterest, 0.0f},
    {"zTran", "Z Translate", KxProperty::ZInterest, 0.0f},
    {"xRot", "X Rotate", KxProperty::XInterest, 0.0f},
    {"yRot", "Y Rotate", KxProperty::YInterest, 0.0f},
    {"zRot", "Z Rotate", KxProperty::ZInterest, 0.0f},
    {"xScale", "X Scale", KxProperty::XInterest, 1.0f},
    {"yScale", "Y Scale", KxProperty::YInterest, 1.0f},
    {"zScale", "Z Scale", KxProperty::ZInterest, 1.0f},
    {"scale", "Scale", KxProperty::NoInterest, 1.0f},
};

const double kDegToRad = 0.017453292519943295;
const double kRadToDeg = 57.29577951308232;

}

KxNode::KxNode(const QString &name, QObject *parent)
    : KxElement(parent, name)
{
    for (int i = 0; i < 10; ++i) {
        const ControlInfo &info = kControls[i];
        auto *control = new KxFloatProperty(this, QLatin1String(info.name), QLatin1String(info.label), info.value);
        control->setXYZInterest(info.interest);
        m_controls[i] = control;
        m_properties.append(control);
    }
}

KxNode::~KxNode()
{
    // The scene drops its pointers while the node still has its properties and object.
    kxScene->nodesDestroyed({this});
    // Data items go first: they may still look at the node's properties.
    while (getNumDataItems() > 0)
        deleteDataItem(getDataItem(getNumDataItems() - 1));
    delete m_object.data();
    // A property's destructor calls forgetProperty(), which searches m_properties. Emptying that
    // list first leaves nothing to search, and the copy being walked stays unchanged.
    const QList<KxProperty *> properties = m_properties;
    m_properties.clear();
    qDeleteAll(properties);
}

QString KxNode::getLabel() const
{
    return m_label.isEmpty() ? objectName() : m_label;
}

void KxNode::forgetProperty(KxProperty *property)
{
    m_properties.removeOne(property);
    // The slot is nulled, not removed, so the other controls keep their indices and controlValue()
    // falls back to the default.
    for (KxFloatProperty *&control : m_controls) {
        if (control == property)
            control = nullptr;
    }
}

float KxNode::controlValue(int index, KxTime t) const
{
    const KxFloatProperty *control = m_controls[index];
    return control ? control->getValue(t) : kControls[index].value;
}

void KxNode::setLocalTransform(const KxVec3 &pos, const KxQuat &rot, const KxMatrix3 &scale, double genScale)
{
    KxVec3 angles;
    // The angles are in radians for this node's rotation order, while the controls hold degrees:
    // 1.5708 is stored as about 90.
    rot.getValue(m_rotationOrder, angles);
    // Same order as kControls. Only the diagonal of the scale matrix has controls to go to.
    const float values[10] = {pos.x(),
                              pos.y(),
                              pos.z(),
                              float(double(angles[0]) * kRadToDeg),
                              float(double(angles[1]) * kRadToDeg),
                              float(double(angles[2]) * kRadToDeg),
                              scale.value(0, 0),
                              scale.value(1, 1),
                              scale.value(2, 2),
                              float(genScale)};
    for (int i = 0; i < 10; ++i) {
        if (m_controls[i])
            m_controls[i]->setValue(values[i]);
    }
}

bool KxNode::hasRestTransform() const
{
    return !(m_restRotation == KxQuat()) || m_restScale != KxVec3(1.0f, 1.0f, 1.0f);
}

KxMatrix4 KxNode::getLocalTransform() const
{
    return getLocalTransform(kxScene->getTime());
}

KxMatrix4 KxNode::getLocalTransform(KxTime t) const
{
    KxVec3 angles;
    for (int i = 0; i < 3; ++i)
        angles[i] = float(double(controlValue(3 + i, t)) * kDegToRad);
    KxQuat rot;
    rot.setValue(m_rotationOrder, angles);
    if (!(m_restRotation == KxQuat()))
        rot = m_restRotation * rot;
    KxMatrix4 m;
    rot.getValue(m);
    const float general = controlValue(9, t);
    for (int col = 0; col < 3; ++col) {
        // Scaling columns applies the scale before the rotation, along the node's own axes. Axis
        // scale 2, general scale 0.5 and rest scale 3 multiply the column by 3.
        const float s = controlValue(6 + col, t) * general * m_restScale[col];
        for (int row = 0; row < 3; ++row)
            m.setValue(row, col, m.value(row, col) * s);
    }
    // Set after the scaling, so the node's own scale does not stretch its offset.
    m.setTranslation(m_origin + KxVec3(controlValue(0, t), controlValue(1, t), controlValue(2, t)));
    return m;
}

KxMatrix4 KxNode::getWorldTransform() const
{
    return getWorldTransform(kxScene->getTime());
}

KxMatrix4 KxNode::getWorldTransform(KxTime t) const
{
    // Ancestors multiply from the left: a point passes through this node's transform first and the
    // topmost parent's last.
    KxMatrix4 world = getLocalTransform(t);
    // Bones refuse a parent that would close a loop, so the walk ends.
    for (const KxNode *node = getParentNode(); node; node = node->getParentNode())
        world = node->getLocalTransform(t) * world;
    return world;
}

void KxNode::resetTransform()
{
    for (int i = 0; i < 10; ++i) {
        if (m_controls[i])
            m_controls[i]->setValue(kControls[i].value);
    }
}

void KxNode::clearTransformData(const KxTimeRange &range)
{
    for (KxFloatProperty *control : m_controls) {
        if (control)
            control->deleteKeys(range);
    }
}

KxProperty *KxNode::findProperty(const QString &name) const
{
    for (KxProperty *property : m_properties) {
        if (property->objectName() == name)
            return property;
    }
    return nullptr;
}

void KxNode::addProperty(KxProperty *property)
{
    // A duplicate entry would be deleted twice by the destructor.
    if (!property || m_properties.contains(property))
        return;
    property->setParent(this);
    m_properties.append(property);
}

void KxNode::setObject(KxObject *object)
{
    // Without this return, setting the current object again would delete it.
    if (object == m_object)
        return;
    delete m_object.data();
    m_object = object;
    if (m_object)
        m_object->setParent(this);
}

void KxNode::beginEdit()
{
    ++m_editDepth;
}

void KxNode::finishEdit()
{
    // An unmatched finish is ignored. Edits nest: after two begins only the second finish emits
    // edited().
    if (m_editDepth == 0)
        return;
    if (--m_editDepth == 0)
        emit edited();
}
