/*
 * Keeps one node's transform and pose property values and moves them to and from a scene file.
 * Saving writes each value next to a reference to its property. Loading takes two steps, because
 * references resolve later: loadSection() buffers the values in file order, then setPointer()
 * receives a property with its index and copies the matching value into the map. The index written
 * by save() therefore has to equal the value's position in the buffer.
 */
#include "kxswaynodedata.h"

#include "kxswayposeproperties.h"

#include "kxswayfilecheck.h"

#include "kxfloatproperty.h"
#include "kxinfile.h"
#include "kxnode.h"
#include "kxoutfile.h"

#include <QtDebug>

namespace {

// These numbers are stored in scene files, so changing one makes loadSection() miss that section
// in files already written.
enum Section : short {
    PosSection = 0x213,
    ScaleSection = 0x214,
    RotSection = 0x216,
    ValuesSection = 0x217,
};

}

KxSwayNodeData::KxSwayNodeData()
    : KxBase(nullptr, QString())
{
    m_rot.makeIdentity();
}

KxSwayNodeData::~KxSwayNodeData() = default;

void KxSwayNodeData::save(KxOutFile *file) const
{
    file->writeVecSection(PosSection, m_pos);

    file->startSection(ScaleSection);
    file->writeVec(m_scale);
    file->writeDouble(m_genScale);
    file->endSection();

    file->startSection(RotSection);
    for (int i = 0; i < 4; ++i)
        file->writeDouble(m_rot[i]);
    file->endSection();

    file->startSection(ValuesSection);
    file->writeInt(m_propertyValues.size());
    // Counts the pairs in map order: the third pair gets 2 and finds its value at
    // m_loadBuffer.at(2) on loading, whatever order the map has by then.
    short index = 0;
    for (auto it = m_propertyValues.constBegin(); it != m_propertyValues.constEnd(); ++it) {
        file->writeDouble(it.value());
        file->writePointer(it.key(), index++);
    }
    file->endSection();
    // A record keeps nothing of its base class in the file.
}

void KxSwayNodeData::loadSection(KxInFile *file, short id)
{
    switch (id) {
    case PosSection:
        m_pos = file->readVec();
        break;
    case ScaleSection:
        m_scale = file->readVec();
        m_genScale = file->readDouble();
        break;
    case RotSection: {
        double d[4] = {0.0, 0.0, 0.0, 0.0};
        file->readDoubles(d, 4);
        m_rot.setValue(float(d[0]), float(d[1]), float(d[2]), float(d[3]), true);
        break;
    }
    case ValuesSection: {
        // The properties are known only once every reference is resolved;
        // setPointer() pairs each with its buffered value by index.
        m_loadBuffer.clear();
        const int count = file->readInt();
        for (int i = 0; i < count; ++i) {
            // The value comes before its reference, as save() wrote them, so it is buffered even
            // when readPointer() then ends the loop.
            m_loadBuffer.append(file->readDouble());
            if (file->readPointer() != 0)
                break;
        }
        break;
    }
    default:
        KxBase::loadSection(file, id);
        break;
    }
}

void KxSwayNodeData::setPointer(const KxInFile *file, short id, short index, KxBase *object)
{
    if (id != ValuesSection) {
        KxBase::setPointer(file, id, index, object);
        return;
    }
    // The cast gives null both for an empty reference and for one it has refused, so neither
    // reaches the map.
    auto *property = KxSwayFileCheck::cast<KxFloatProperty>(file, this, id, object);
    if (!property)
        return;
    if (m_loadBuffer.isEmpty()) {
        file->reportError(QStringLiteral("Illegal array index in KxTSimpleArray::at()"));
        return;
    }
    if (!m_loadBuffer.isValidIndex(index)) {
        // Any other buffered value would be a wrong value for this property.
        qWarning().noquote() << QStringLiteral("Illegal array index in KxTSimpleArray::at(): value %1 of \"%2\" "
                                               "is not in the file and is left out")
                                    .arg(index)
                                    .arg(property->objectName());
        return;
    }
    m_propertyValues.insert(property, m_loadBuffer.at(index));
}

void KxSwayNodeData::setPropertyValue(KxFloatProperty *property, double value)
{
    // Ignoring null keeps a null key out of the map, which save() would otherwise write as a
    // reference.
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
    // Only the properties collected for this node are searched; a name that matches none of them
    // leaves the record unchanged.
    collectPoseProperties(node, properties);
    // Every match gets the value: a morph is addressed through its owner's
    // name, an ordinary property by its own name.
    for (KxFloatProperty *property : qAsConst(properties)) {
        const KxBase *owner = property->getOwner();
        if ((owner && owner->objectName() == name) || property->objectName() == name)
            m_propertyValues.insert(property, val);
    }
}
