#ifndef KXNODE_H
#define KXNODE_H

#include "kxelement.h"
#include "kxmatrix3.h"
#include "kxmatrix4.h"
#include "kxobject.h"
#include "kxquat.h"
#include "kxrotationorder.h"
#include "kxtime.h"
#include "kxvec3.h"

#include <QList>
#include <QPointer>

class KxFloatProperty;
class KxProperty;
class KxSkeleton;

// A transformable thing in the scene. Its ten transform controls come first
// among its properties (X, Y, Z position; X, Y, Z rotation in degrees; X, Y,
// Z scale; the general scale), followed by properties of its own in the order
// they were added.
//
// Local transform = T(origin + position) * Rrest * R(rotation, rotation
// order) * S(scale * general scale) * Srest; the world transform composes the
// local transforms up the parent chain. The rest rotation and rest scale are
// identity unless the node came with its own (a glTF joint), so rotation
// controls at 0 leave such a node in its rest pose and turn it about its own
// axes.
class KXCORE_EXPORT KxNode : public KxElement
{
    Q_OBJECT
public:
    explicit KxNode(const QString &name = QString(), QObject *parent = nullptr);
    ~KxNode() override;

    QString getName() const { return objectName(); }
    QString getLabel() const;
    void setLabel(const QString &label) { m_label = label; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }

    // A control deleted by someone else reads as null from then on.
    KxFloatProperty *getXPosControl() const { return m_controls[0]; }
    KxFloatProperty *getYPosControl() const { return m_controls[1]; }
    KxFloatProperty *getZPosControl() const { return m_controls[2]; }
    KxFloatProperty *getXRotControl() const { return m_controls[3]; }
    KxFloatProperty *getYRotControl() const { return m_controls[4]; }
    KxFloatProperty *getZRotControl() const { return m_controls[5]; }
    KxFloatProperty *getXScaleControl() const { return m_controls[6]; }
    KxFloatProperty *getYScaleControl() const { return m_controls[7]; }
    KxFloatProperty *getZScaleControl() const { return m_controls[8]; }
    KxFloatProperty *getScaleControl() const { return m_controls[9]; }
    // The ten controls above by position (0 X position … 9 general scale);
    // null out of range.
    KxFloatProperty *getTransformControl(int index) const
    {
        return index >= 0 && index < 10 ? m_controls[index] : nullptr;
    }

    KxRotationOrder getRotationOrder() const { return m_rotationOrder; }
    void setRotationOrder(KxRotationOrder order) { m_rotationOrder = order; }

    // Rest offset from the parent's origin (for a top-level node, from the
    // world origin).
    KxVec3 getOrigin() const { return m_origin; }
    // Taken as given; scripts, figure files and scene files refuse one that
    // is not finite before it gets here.
    void setOrigin(const KxVec3 &origin) { m_origin = origin; }
    KxQuat getRestRotation() const { return m_restRotation; }
    void setRestRotation(const KxQuat &rotation) { m_restRotation = rotation; }
    KxVec3 getRestScale() const { return m_restScale; }
    void setRestScale(const KxVec3 &scale) { m_restScale = scale; }
    bool hasRestTransform() const;

    // Sets the controls from a position, a rotation (turned into Euler angles
    // in this node's rotation order; the controls' own, after the rest
    // rotation), the diagonal of a scale matrix and a general scale. Each
    // control is set through its current-value setter.
    void setLocalTransform(const KxVec3 &pos, const KxQuat &rot, const KxMatrix3 &scale, double genScale);
    KxMatrix4 getLocalTransform() const;
    KxMatrix4 getLocalTransform(KxTime t) const;
    KxMatrix4 getWorldTransform() const;
    KxMatrix4 getWorldTransform(KxTime t) const;
    // Sets the ten controls to their rest values (no offset, no turn, unit
    // scales) through their current-value setters.
    void resetTransform();
    // Deletes the keys of all ten transform controls inside the range.
    void clearTransformData(const KxTimeRange &range);

    // Node the transform is relative to: a bone's parent bone, or the
    // skeleton for a root bone; null for a top-level node.
    virtual KxNode *getParentNode() const { return nullptr; }
    // The figure this node belongs to: a bone's skeleton, a skeleton itself.
    virtual KxSkeleton *getSkeleton() const { return nullptr; }

    int getNumProperties() const { return m_properties.size(); }
    KxProperty *getProperty(int index) const { return m_properties.value(index); }
    KxProperty *findProperty(const QString &name) const;
    // Takes ownership and appends after the existing properties.
    void addProperty(KxProperty *property);

    KxObject *getObject() const { return m_object.data(); }
    // Takes ownership (deleting a previous object).
    void setObject(KxObject *object);

    // Bracket around an interactive change of this node's transform. Brackets
    // nest; the outermost finishEdit() emits edited().
    virtual void beginEdit();
    virtual void finishEdit();
    bool isEditing() const { return m_editDepth > 0; }

Q_SIGNALS:
    void edited();

private:
    friend class KxProperty;
    // A property deleted on its own leaves the lists.
    void forgetProperty(KxProperty *property);
    float controlValue(int index, KxTime t) const;

    KxFloatProperty *m_controls[10];
    QList<KxProperty *> m_properties;
    QPointer<KxObject> m_object;
    KxVec3 m_origin;
    KxQuat m_restRotation;
    KxVec3 m_restScale = KxVec3(1.0f, 1.0f, 1.0f);
    QString m_label;
    KxRotationOrder m_rotationOrder;
    int m_editDepth = 0;
    bool m_hidden = false;
};

#endif
