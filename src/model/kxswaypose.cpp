/*
 * Stores a snapshot of a node and, for a skeleton, its bones, and moves it between the node's
 * controls, memory and scene files. Slot i of m_nodeData belongs to entry i of getNodeList();
 * capturing, applying, converting and the lookups by name rely on that shared order. Loading sizes
 * the slots in loadSection(), setPointer() fills them with owned records, and postLoadFile()
 * converts the values of old files through the node's controls. The image is separate from the
 * records: it is read on first request and cached until the path or the disabled state changes.
 */
#include "kxswaypose.h"

#include "kxswayfilecheck.h"
#include "kxswaynodedata.h"
#include "kxswayposeproperties.h"

#include "kxapplication.h"
#include "kxbone.h"
#include "kxfloatproperty.h"
#include "kxinfile.h"
#include "kxmatrix3.h"
#include "kxnode.h"
#include "kxoutfile.h"
#include "kxscene.h"
#include "kxskeleton.h"
#include "kxundostack.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum Section : short {
    LegacySection = 0x209,
    PositionSection = 0x210,
    NodeSection = 0x211,
    NodeDataSection = 0x212,
    ImageSection = 0x218,
};

// Bytes of one reference in a section.
const int ReferenceSize = 6;

// A control the node lacks reads as 0, and setControl() skips a missing control on the way back,
// so that 0 never reaches the node.
float controlValue(const KxFloatProperty *control)
{
    return control ? control->getValue() : 0.0f;
}

void setControl(KxFloatProperty *control, float value)
{
    if (control)
        control->setValue(value);
}

KxVec3 positionOf(const KxNode *node)
{
    return KxVec3(controlValue(node->getXPosControl()), controlValue(node->getYPosControl()),
                  controlValue(node->getZPosControl()));
}

KxVec3 scaleOf(const KxNode *node)
{
    return KxVec3(controlValue(node->getXScaleControl()), controlValue(node->getYScaleControl()),
                  controlValue(node->getZScaleControl()));
}

// The node's rotation order decides how the three angles combine. writeRotation() uses the same
// order; a different one on either side would turn the node another way.
KxQuat rotationOf(const KxNode *node)
{
    const KxVec3 angles(float(controlValue(node->getXRotControl()) * kxSwayDegToRad),
                        float(controlValue(node->getYRotControl()) * kxSwayDegToRad),
                        float(controlValue(node->getZRotControl()) * kxSwayDegToRad));
    KxQuat rot;
    rot.setValue(node->getRotationOrder(), angles);
    return rot;
}

void writePosition(KxNode *node, const KxVec3 &pos)
{
    setControl(node->getXPosControl(), pos.x());
    setControl(node->getYPosControl(), pos.y());
    setControl(node->getZPosControl(), pos.z());
}

void writeScale(KxNode *node, const KxVec3 &scale, double genScale)
{
    setControl(node->getXScaleControl(), scale.x());
    setControl(node->getYScaleControl(), scale.y());
    setControl(node->getZScaleControl(), scale.z());
    setControl(node->getScaleControl(), float(genScale));
}

void writeRotation(KxNode *node, const KxQuat &rot)
{
    // Several sets of angles can describe one orientation (10 and 370 degrees about one axis, for
    // example), so the controls may end up with other numbers than those captured while the node
    // is turned the same way.
    KxVec3 angles(0.0f, 0.0f, 0.0f);
    rot.getValue(node->getRotationOrder(), angles);
    setControl(node->getXRotControl(), float(angles.x() * kxSwayRadToDeg));
    setControl(node->getYRotControl(), float(angles.y() * kxSwayRadToDeg));
    setControl(node->getZRotControl(), float(angles.z() * kxSwayRadToDeg));
}

// Sets the properties the record holds a value for; values of properties
// that are no longer pose properties of the node are ignored.
void applyPropertyValues(KxNode *node, const KxSwayNodeData *data)
{
    QList<KxFloatProperty *> properties;
    collectPoseProperties(node, properties);
    for (KxFloatProperty *property : qAsConst(properties)) {
        // Looking up the iterator instead of the value tells a stored 0.0, which is applied, from
        // a missing entry, which leaves the property alone.
        const auto it = data->getPropertyValues().constFind(property);
        if (it != data->getPropertyValues().constEnd())
            property->setValue(float(it.value()));
    }
}

QImage readImage(const QString &fileName)
{
    // Only a regular file: opening a FIFO blocks until a writer comes, and a
    // device may never end. Opened without blocking and checked on the open
    // file, so nothing can be swapped in between.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QImage();
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return QImage();
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    // AutoCloseHandle hands the descriptor to file once the open succeeds; until then the early
    // returns have to close it themselves.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QImage();
    }
    QImageReader reader(&file);
    // The contents decide, whatever the file is called.
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

void turnGrey(QImage &image)
{
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    // The first scanLine() call on the non-const image detaches shared pixel data. The row
    // pointers stay valid because image is neither copied nor reassigned before the loops end.
    QVector<QRgb *> rows(height);
    for (int y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<QRgb *>(image.scanLine(y));

    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            QRgb &pixel = rows[y][x];
            const float red = qRed(pixel) / 255.0f;
            const float green = qGreen(pixel) / 255.0f;
            const float blue = qBlue(pixel) / 255.0f;
            const float alpha = qAlpha(pixel) / 255.0f;
            // A plain average of the channels, not weighted by perceived brightness: pure red
            // (255, 0, 0) gives 1/3 * 255 = 85 for all three.
            double grey = (red + green + blue) / 3.0 * 255.0;
            if (grey > 255.0)
                grey = 255.0;
            else if (grey <= 0.0)
                grey = 0.0;
            const int level = int(grey);
            pixel = qRgba(level, level, level, int(alpha * 255.0));
        }
    }
}

}

// Without capture each listed node gets a record of default values; without a node there are no
// records at all.
KxSwayPose::KxSwayPose(float x, float y, KxNode *node, bool capture)
    : KxBase(nullptr, QString())
    , m_x(x)
    , m_y(y)
    , m_node(node)
{
    if (node) {
        if (capture) {
            captureFromScene();
        } else {
            const int count = getNodeList().size();
            m_nodeData.reserve(count);
            for (int i = 0; i < count; ++i)
                m_nodeData.append(new KxSwayNodeData);
        }
    }
    // Stays true through a load unless a LegacySection says otherwise, which is how postLoadFile()
    // recognises files that have none.
    m_legacy = true;
}

KxSwayPose::~KxSwayPose()
{
    // Records adopted on loading are also children of this object. Deleting them here takes them
    // out of the child list, so the base destructor does not delete them again.
    clearNodeData();
}

void KxSwayPose::save(KxOutFile *file) const
{
    // Records in this format hold control values: never convert them again.
    file->writeBoolSection(LegacySection, false);

    file->startSection(PositionSection);
    file->writeFloat(m_x);
    file->writeFloat(m_y);
    file->endSection();

    file->writePointerSection(NodeSection, m_node.data(), 0);

    file->startSection(NodeDataSection);
    file->writeInt(m_nodeData.size());
    // Empty slots are written too, as null references, so every record keeps its slot number;
    // setPointer() leaves those slots empty.
    for (int i = 0; i < m_nodeData.size(); ++i)
        file->writePointer(m_nodeData.at(i), short(i));
    file->endSection();

    file->startSection(ImageSection);
    file->writeString(m_imagePath);
    file->writeDouble(m_imageScale);
    file->endSection();

    KxBase::save(file);
}

void KxSwayPose::loadSection(KxInFile *file, short id)
{
    switch (id) {
    case LegacySection:
        m_legacy = file->readBool();
        break;
    case PositionSection: {
        const float x = file->readFloat();
        const float y = file->readFloat();
        setPosition(x, y);
        break;
    }
    case NodeSection:
        file->readPointer();
        break;
    case NodeDataSection: {
        // With 60 bytes left and 6 per reference, at most 10 records are accepted. A count of 11,
        // or a negative one, refuses the load before any slot is allocated, and the current
        // records stay.
        const int count = file->readInt();
        // Every slot is written as a reference; a count beyond them would
        // only make room for records that never come.
        if (count < 0 || count > file->bytesLeft() / ReferenceSize) {
            KxSwayFileCheck::refuse(file, this, id, tr("%1 records announced, %2 stored")
                                                        .arg(count)
                                                        .arg(file->bytesLeft() / ReferenceSize));
            break;
        }
        clearNodeData();
        m_nodeData.resize(count);  // empty until the references resolve
        while (file->readPointer() == 0) {
        }
        break;
    }
    case ImageSection: {
        const QString path = file->readString();
        const double scale = file->readDouble();
        setImagePath(path);
        setImageScale(scale);
        break;
    }
    default:
        KxBase::loadSection(file, id);
        break;
    }
}

void KxSwayPose::setPointer(const KxInFile *file, short id, short index, KxBase *object)
{
    switch (id) {
    case NodeSection: {
        KxNode *target = nullptr;
        if (KxSwayFileCheck::resolve(file, this, id, object, &target))
            m_node = target;
        break;
    }
    case NodeDataSection:
        if (!object)
            break;
        // Range and occupancy are checked before adopt(), which already makes this pose the
        // parent. Writing over a filled slot would lose track of its first record.
        if (index < 0 || index >= m_nodeData.size()) {
            KxSwayFileCheck::refuse(file, this, id, tr("record for slot %1 of %2").arg(index).arg(m_nodeData.size()));
            break;
        }
        if (m_nodeData.at(index)) {
            KxSwayFileCheck::refuse(file, this, id, tr("two records for slot %1").arg(index));
            break;
        }
        if (auto *record = KxSwayFileCheck::adopt<KxSwayNodeData>(file, this, id, object))
            m_nodeData[index] = record;
        break;
    default:
        KxBase::setPointer(file, id, index, object);
        break;
    }
}

void KxSwayPose::postLoadFile(const KxInFile *file)
{
    // Conversion writes through m_node and reads the records, so it depends on setPointer() having
    // filled both.
    KxBase::postLoadFile(file);
    // Written before the format kept control values (no legacy section).
    if (m_legacy)
        convertLegacyValues();
}

void KxSwayPose::setPosition(float x, float y)
{
    // Receivers of the first signal see the new x with the old y: a move from (1, 2) to (3, 4)
    // shows as (3, 2), then (3, 4).
    m_x = x;
    emit poseChanged();
    m_y = y;
    emit poseChanged();
}

KxSwayNodeData *KxSwayPose::getNodeData(int slot) const
{
    return (slot >= 0 && slot < m_nodeData.size()) ? m_nodeData.at(slot) : nullptr;
}

void KxSwayPose::setNodeDataAt(int slot, KxSwayNodeData *data)
{
    if (slot < 0) {
        delete data;
        return;
    }
    // With 3 slots, setting slot 5 grows the vector to 6 and leaves slots 3 and 4 null.
    if (slot >= m_nodeData.size())
        m_nodeData.resize(slot + 1);  // new slots are null
    KxSwayNodeData *old = m_nodeData.at(slot);
    m_nodeData[slot] = data;
    if (old != data)
        delete old;
}

void KxSwayPose::resizeNodeData(int count)
{
    count = qMax(0, count);
    // Resizing only drops pointers, so the records past the new end are deleted first: going from
    // 5 to 3 deletes slots 3 and 4.
    for (int i = count; i < m_nodeData.size(); ++i)
        delete m_nodeData.at(i);
    m_nodeData.resize(count);
}

void KxSwayPose::clearNodeData()
{
    qDeleteAll(m_nodeData);
    m_nodeData.clear();
}

QList<KxNode *> KxSwayPose::getNodeList() const
{
    return nodeListOf(m_node);
}

QList<KxNode *> KxSwayPose::nodeListOf(KxNode *node)
{
    QList<KxNode *> list;
    if (!node)
        return list;
    // A skeleton with three bones, one of which has a follow bone, gives the other two and then
    // the skeleton itself, slots 0 to 2. A bone with a follow bone passed on its own gives an
    // empty list.
    if (auto *skeleton = qobject_cast<KxSkeleton *>(node)) {
        const QList<KxBone *> bones = skeleton->getAllBones();
        for (KxBone *bone : bones) {
            if (bone && !bone->getFollowBone())
                list.append(bone);
        }
    }
    auto *bone = qobject_cast<KxBone *>(node);
    if (!(bone && bone->getFollowBone()))
        list.append(node);
    return list;
}

void KxSwayPose::captureFromScene()
{
    if (!m_node)
        return;
    const QList<KxNode *> nodes = getNodeList();
    // The new records are appended in list order and their index is their slot, so the old ones
    // have to go first.
    clearNodeData();
    m_nodeData.reserve(nodes.size());
    for (KxNode *node : nodes) {
        auto *data = new KxSwayNodeData;
        data->setPos(positionOf(node));
        data->setScale(scaleOf(node), controlValue(node->getScaleControl()));
        data->setRot(rotationOf(node));
        QList<KxFloatProperty *> properties;
        collectPoseProperties(node, properties);
        for (KxFloatProperty *property : qAsConst(properties))
            data->setPropertyValue(property, property->getValue());
        m_nodeData.append(data);
    }
}

void KxSwayPose::applyToScene()
{
    if (!m_node)
        return;
    const QList<KxNode *> nodes = getNodeList();
    // The whole pose is one undo step (inside a drag's hold it joins that).
    kxUndoStack->beginGroup(tr("Apply Pose"));
    for (int i = 0; i < nodes.size(); ++i) {
        const KxSwayNodeData *data = getNodeData(i);
        if (!data)
            continue;  // saved before the figure gained this node
        KxNode *node = nodes.at(i);
        writePosition(node, data->getPos());
        writeScale(node, data->getScale(), data->getGenScale());
        writeRotation(node, data->getRot());
        applyPropertyValues(node, data);
    }
    kxUndoStack->endGroup();
    kxScene->update();
}

void KxSwayPose::convertLegacyValues()
{
    if (!m_node)
        return;
    const QList<KxNode *> nodes = getNodeList();
    // The property values of all nodes are set first, so the control values read back in the
    // second pass are taken with every one of them in place.
    for (int i = 0; i < nodes.size(); ++i) {
        if (const KxSwayNodeData *data = getNodeData(i))
            applyPropertyValues(nodes.at(i), data);
    }
    for (int i = 0; i < nodes.size(); ++i) {
        KxSwayNodeData *data = getNodeData(i);
        if (!data)
            continue;
        KxNode *node = nodes.at(i);
        // Position and rotation go in as a local transform and are read back as whatever the
        // controls then hold. Scale goes straight into the controls, so the stored scale needs no
        // replacement.
        node->setLocalTransform(data->getPos(), data->getRot(), KxMatrix3(), 1.0);
        writeScale(node, data->getScale(), data->getGenScale());
        data->setPos(positionOf(node));
        data->setRot(rotationOf(node));
    }
    // The records now hold control values; converting again would be wrong.
    m_legacy = false;
    kxScene->update();
}

const QPixmap &KxSwayPose::getImagePixmap()
{
    if (m_imagePath.isEmpty() || !m_imageCache.isNull())
        return m_imageCache;

    // The path is tried below the resources folder first and as given second. A file found in the
    // first place is the only one read, even if reading it fails.
    const QString underResources = kxApp->getResourcesPath() + QLatin1Char('/') + m_imagePath;
    QImage image;
    if (QFile::exists(underResources))
        image = readImage(underResources);
    else if (QFile::exists(m_imagePath))
        image = readImage(m_imagePath);

    // Pixmaps need a GUI application; without one (scripts run headless)
    // there is nothing to draw anyway.
    if (image.isNull() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return m_imageCache;
    if (m_disabled)
        turnGrey(image);
    // The greyed pixels are what gets cached, so setDisabled() has to drop the cache for the
    // colours to change.
    m_imageCache = QPixmap::fromImage(image);
    return m_imageCache;
}

QString KxSwayPose::getImagePath()
{
    return m_imagePath;
}

void KxSwayPose::setImagePath(QString path)
{
    m_imagePath = path;
    m_imageCache = QPixmap();
    emit poseChanged();
}

void KxSwayPose::setNodeData(QString nodeName, KxVec3 pos, KxVec3 scale, double genScale, KxQuat rot)
{
    if (!m_node)
        return;
    const QList<KxNode *> nodes = getNodeList();
    for (int i = 0; i < nodes.size(); ++i) {
        if (nodes.at(i)->objectName() == nodeName) {
            // The new record starts without property values, and setNodeDataAt() deletes the old
            // record along with those it held.
            auto *data = new KxSwayNodeData;
            data->setPos(pos);
            data->setScale(scale, genScale);
            data->setRot(rot);
            setNodeDataAt(i, data);
            break;
        }
    }
    emit poseChanged();
}

void KxSwayPose::setDisabled(bool disabled)
{
    m_disabled = disabled;
    m_imageCache = QPixmap();
    emit poseChanged();
}

bool KxSwayPose::isDisabled()
{
    return m_disabled;
}

KxSwayNodeData *KxSwayPose::findNodeData(QString nodeName, bool isTopLevel)
{
    if (!m_node)
        return nullptr;
    const QList<KxNode *> nodes = getNodeList();
    for (int i = 0; i < nodes.size(); ++i) {
        KxNode *node = nodes.at(i);
        // Bones come before the skeleton in the list, so a bone with the name wins. With
        // isTopLevel set and no such bone, the first entry that is not a bone matches, whatever
        // its name. The result is still null when the matching slot is empty.
        if (node->objectName() == nodeName || (isTopLevel && !qobject_cast<KxBone *>(node)))
            return getNodeData(i);
    }
    return nullptr;
}

KxSwayNodeData *KxSwayPose::findNodeData(QString nodeName)
{
    return findNodeData(nodeName, false);
}

void KxSwayPose::getImage()
{
    getImagePixmap();
}

double KxSwayPose::getImageScale()
{
    return m_imageScale;
}

void KxSwayPose::setImageScale(double scale)
{
    m_imageScale = scale;
    emit poseChanged();
}
