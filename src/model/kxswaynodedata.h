#ifndef KXSWAYNODEDATA_H
#define KXSWAYNODEDATA_H

#include "kxbase.h"
#include "kxquat.h"
#include "kxtsimplearray.h"
#include "kxvec3.h"

#include <QMap>
#include <QString>

class KxFloatProperty;
class KxNode;

// One node's part of a pose: local position, scale, general scale, rotation
// and the values of the node's pose properties. Which node it describes is
// given by its slot in the owning pose.
class KxSwayNodeData : public KxBase
{
    Q_OBJECT
public:
    KxSwayNodeData();
    ~KxSwayNodeData() override;

    void loadSection(KxInFile *file, short id) override;
    void setPointer(const KxInFile *file, short id, short index, KxBase *object) override;
    void save(KxOutFile *file) const override;

    const KxVec3 &getPos() const { return m_pos; }
    const KxVec3 &getScale() const { return m_scale; }
    double getGenScale() const { return m_genScale; }
    void setGenScale(double genScale) { m_genScale = genScale; }
    const KxQuat &getRot() const { return m_rot; }

    // Keyed by pointer, so the order is the address order of the properties.
    const QMap<KxFloatProperty *, double> &getPropertyValues() const { return m_propertyValues; }
    bool hasPropertyValue(KxFloatProperty *property) const { return m_propertyValues.contains(property); }
    // 0.0 when the record holds no value for the property.
    double getPropertyValue(KxFloatProperty *property) const { return m_propertyValues.value(property, 0.0); }
    void setPropertyValue(KxFloatProperty *property, double value);
    void removePropertyValue(KxFloatProperty *property) { m_propertyValues.remove(property); }
    void clearPropertyValues() { m_propertyValues.clear(); }

    // A dot without a record for a node (the figure gained bones after the
    // dot was made) stores nothing for it: a missing record reads as a
    // default one, the rest transform without property values.
    static KxVec3 posOf(const KxSwayNodeData *record) { return record ? record->m_pos : KxVec3(0.0f, 0.0f, 0.0f); }
    static KxVec3 scaleOf(const KxSwayNodeData *record) { return record ? record->m_scale : KxVec3(1.0f, 1.0f, 1.0f); }
    static double genScaleOf(const KxSwayNodeData *record) { return record ? record->m_genScale : 1.0; }
    static KxQuat rotOf(const KxSwayNodeData *record) { return record ? record->m_rot : KxQuat(); }
    static bool storesValue(const KxSwayNodeData *record, KxFloatProperty *property)
    {
        return record && record->hasPropertyValue(property);
    }
    static double valueOf(const KxSwayNodeData *record, KxFloatProperty *property)
    {
        return record ? record->getPropertyValue(property) : 0.0;
    }

    // Values read from a scene file before their properties are known.
    KxTSimpleArray<double> &loadBuffer() { return m_loadBuffer; }
    const KxTSimpleArray<double> &loadBuffer() const { return m_loadBuffer; }

public Q_SLOTS:
    void setPos(KxVec3 pos);
    void setScale(KxVec3 scale, double genScale);
    void setRot(KxQuat rot);
    void addPropVal(KxNode *node, QString name, double val);

private:
    KxVec3 m_pos{0.0f, 0.0f, 0.0f};
    KxVec3 m_scale{1.0f, 1.0f, 1.0f};
    double m_genScale = 1.0;
    KxQuat m_rot;
    QMap<KxFloatProperty *, double> m_propertyValues;
    KxTSimpleArray<double> m_loadBuffer{16};
};

#endif
