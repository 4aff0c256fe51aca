/*
 * Declares the one script prototype shared by nodes, skeletons and bones: public slots are the
 * methods scripts can call, and the typed access to the this object stays private. Slots for
 * skeletons and bones sit beside the node slots, and the object's real type decides at call time
 * which of them work.
 */
#ifndef KXNODEPROTOTYPE_H
#define KXNODEPROTOTYPE_H

#include "kxbaseprototype.h"
#include "kxvec3.h"

#include <QScriptValue>

class KxBone;
class KxElementData;
class KxFloatProperty;
class KxNode;
class KxObject;
class KxProperty;
class KxSkeleton;

// Script operations of nodes, skeletons and bones. Operations that belong
// to skeletons or bones only throw a script error on other nodes.
class KxNodePrototype : public KxBasePrototype
{
    Q_OBJECT
public:
    explicit KxNodePrototype(QObject *parent = nullptr);

public Q_SLOTS:
    QString getLabel() const;
    void setLabel(const QString &label);
    bool isHidden() const;
    void setHidden(bool hidden);
    QString getRotationOrder() const;
    // Throws a RangeError for an order it cannot parse and keeps the old one.
    void setRotationOrder(const QString &order);
    KxVec3 getOrigin() const;
    void setOrigin(const KxVec3 &origin);
    // Where the node's origin is in the world at the scene's current time.
    KxVec3 getWorldPosition() const;

    KxNode *getParentNode() const;
    KxSkeleton *getSkeleton() const;
    KxObject *getObject() const;

    int getNumProperties() const;
    KxProperty *getProperty(int index) const;
    KxProperty *findProperty(const QString &name) const;
    // The transform getters from here to getScaleControl() go through control(), which holds the
    // mapping from number to property.
    KxFloatProperty *getXPosControl() const;
    KxFloatProperty *getYPosControl() const;
    KxFloatProperty *getZPosControl() const;
    KxFloatProperty *getXRotControl() const;
    KxFloatProperty *getYRotControl() const;
    KxFloatProperty *getZRotControl() const;
    KxFloatProperty *getXScaleControl() const;
    KxFloatProperty *getYScaleControl() const;
    KxFloatProperty *getZScaleControl() const;
    KxFloatProperty *getScaleControl() const;

    int getNumDataItems() const;
    KxElementData *getDataItem(int index) const;
    KxElementData *findDataItem(const QString &name) const;

    // Skeletons.
    KxBone *findBone(const QString &name) const;
    int getNumBones() const;
    // Gives null when the index is outside the bone list.
    KxBone *getBone(int index) const;
    QScriptValue getAllBones() const;

    // Bones.
    KxBone *getParentBone() const;
    KxBone *getFollowBone() const;

private:
    // These three return null when the this object is not of the type asked for, so test before
    // use.
    KxNode *node() const;
    KxSkeleton *skeleton() const;
    KxBone *bone() const;
    KxFloatProperty *control(int index) const;
};

#endif
