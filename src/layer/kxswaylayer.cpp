#include "kxswaylayer.h"

#include "kxcontrolpoint.h"
#include "kxswayelapsedclock.h"
#include "kxswayfilecheck.h"
#include "kxswaymatrix.h"
#include "kxswaynodedata.h"
#include "kxswaylayerview.h"
#include "kxswaypane.h"
#include "kxswaypose.h"
#include "kxswayposeproperties.h"

#include "kxapplication.h"
#include "kxaudioclip.h"
#include "kxfloatproperty.h"
#include "kxinfile.h"
#include "kxmainwindow.h"
#include "kxmatrix4.h"
#include "kxnode.h"
#include "kxoutfile.h"
#include "kxquat.h"
#include "kxscene.h"
#include "kxundostackhold.h"
#include "kxviewportmgr.h"

#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <cmath>

namespace {

const int FillUndoDelay = 500;

enum Section : short {
    TitleSection = 0x202,
    NodeSection = 0x203,
    PosesSection = 0x204,
    ViewSection = 0x205,
};

// A dot without a record for a node (the figure gained bones after the dot
// was made) stores nothing for it: it reads as a default record, the rest
// transform without property values.
KxVec3 posOf(const KxSwayNodeData *r) { return r ? r->getPos() : KxVec3(0.0f, 0.0f, 0.0f); }
KxVec3 scaleOf(const KxSwayNodeData *r) { return r ? r->getScale() : KxVec3(1.0f, 1.0f, 1.0f); }
double genScaleOf(const KxSwayNodeData *r) { return r ? r->getGenScale() : 1.0; }
KxQuat rotOf(const KxSwayNodeData *r) { return r ? r->getRot() : KxQuat(); }
bool storesValue(const KxSwayNodeData *r, KxFloatProperty *p) { return r && r->hasPropertyValue(p); }
double valueOf(const KxSwayNodeData *r, KxFloatProperty *p)
{
    return storesValue(r, p) ? r->getPropertyValue(p) : 0.0;
}

KxTime sceneTimeStep()
{
    // The host promises a positive step; never divide by anything else.
    return std::max<KxTime>(1, kxScene->getTimeStep());
}

KxViewportMgr *viewportMgr()
{
    KxMainWindow *window = kxApp->getInterface();
    return window ? window->getViewportMgr() : nullptr;
}

// Blends one channel over the participating dots: either one dot product with
// the weights of the blend, or a fresh elimination per channel.
class ChannelBlender
{
public:
    ChannelBlender(const KxSwayLayer *layer, const QVector<KxSwayBlendDot> &dots, float cx, float cy,
                   bool reference)
        : m_layer(layer), m_dots(dots), m_reference(reference)
    {
        if (reference) {
            m_system = layer->buildBlendSystem(dots);
            m_b = KxSwayMatrix(m_system.A.rows, 1);
            m_w = KxSwayMatrix(m_system.A.rows, 1);
        } else {
            m_weights.compute(dots, cx, cy);
        }
    }

    double operator()(const double *values)
    {
        if (!m_reference)
            return m_weights.evaluate(values);
        // Only the dot rows are written; the polynomial rows stay 0.
        for (int k = 0; k < m_dots.size(); ++k)
            m_b(k + 1, 1) = values[k];
        return m_layer->evaluateBlend(m_system.A, m_b, m_w, m_dots, m_system.collinear, m_system.tau);
    }

private:
    const KxSwayLayer *m_layer;
    const QVector<KxSwayBlendDot> &m_dots;
    bool m_reference;
    KxSwayBlendWeights m_weights;
    KxSwayBlendSystem m_system;
    KxSwayMatrix m_b;
    KxSwayMatrix m_w;
};

}

KxSwayLayer::KxSwayLayer()
    : KxBase(nullptr, QStringLiteral("SwayLayer"))
{
    init(KxSwayPane::find(), nullptr, QString());
}

KxSwayLayer::KxSwayLayer(KxSwayPane *pane, QWidget *parent, QString title, const QString &name)
    : KxBase(parent, name)
{
    init(pane, parent, title);
}

void KxSwayLayer::init(KxSwayPane *pane, QWidget *parent, const QString &title)
{
    this->pane = pane;
    node = nullptr;
    this->title = title;
    view = nullptr;
    if (pane && kxApp->usingInterface()) {
        view = new KxSwayLayerView(this, parent, QStringLiteral("SwayLayerView"));
        // The group deletes the views it adopted; this one must not be
        // deleted a second time.
        connect(view, &QObject::destroyed, this, [this] { view = nullptr; });
    }
    control = new KxControlPoint(0.0f, 0.0f);
    selectedPose = nullptr;
    playTimer = new QTimer(this);
    playTimer->setInterval(0);
    connect(playTimer, &QTimer::timeout, this, &KxSwayLayer::timerUpdate);
    undoTimer = new QTimer(this);
    undoTimer->setSingleShot(true);
    undoTimer->setInterval(FillUndoDelay);
    connect(undoTimer, &QTimer::timeout, this, &KxSwayLayer::undoTimeout);
    undoHold = nullptr;
    visible = true;
    clock.reset(new KxSwayElapsedClock);
    // Blends before the first drag (the disable-dot command) key the frame
    // the scene stands at.
    recordTicks = kxScene->getTime();
    time = recordTicks;
}

KxSwayLayer::~KxSwayLayer()
{
    // An edit left open (the layer deleted mid-drag or while filling) must not
    // keep the undo stack holding or the brackets open.
    for (const QPointer<KxFloatProperty> &p : editedProperties) {
        if (p)
            p->finishEdit();
    }
    for (const QPointer<KxNode> &nd : editedNodes) {
        if (nd)
            nd->finishEdit();
    }
    delete undoHold;
    qDeleteAll(poses);
    poses.clear();
    delete control;
    // A view that no group took in (a layer from a refused scene load)
    // has nobody else to delete it.
    if (view && !view->parent())
        delete view;
}

// --- scene file -------------------------------------------------------------

void KxSwayLayer::save(KxOutFile *file) const
{
    file->writeStringSection(TitleSection, title);

    file->startSection(ViewSection);
    file->writeFloat(view ? view->getZoom() : fileZoom);
    file->writeFloat(view ? view->getOffsetX() : fileOffsetX);
    file->writeFloat(view ? view->getOffsetY() : fileOffsetY);
    file->endSection();

    file->writePointerSection(NodeSection, node, 0);

    file->startSection(PosesSection);
    for (int i = 0; i < poses.size(); ++i)
        file->writePointer(poses.at(i), short(i));
    file->endSection();

    KxBase::save(file);
}

void KxSwayLayer::loadSection(KxInFile *file, short id)
{
    switch (id) {
    case TitleSection:
        setTitle(file->readString());
        break;
    case NodeSection:
        file->readPointer();
        break;
    case PosesSection:
        while (file->readPointer() == 0) {
        }
        break;
    case ViewSection: {
        const float z = file->readFloat();
        const float x = file->readFloat();
        const float y = file->readFloat();
        if (kxApp->usingInterface() && view) {
            view->setViewState(z, x, y);
        } else {
            fileZoom = z;
            fileOffsetX = x;
            fileOffsetY = y;
        }
        break;
    }
    default:
        KxBase::loadSection(file, id);
        break;
    }
}

void KxSwayLayer::setPointer(const KxInFile *file, short id, short index, KxBase *object)
{
    switch (id) {
    case NodeSection: {
        KxNode *target = KxSwayFileCheck::cast<KxNode>(file, this, id, object);
        if (target || !object)
            setNode(target);
        break;
    }
    case PosesSection: {
        auto *pose = KxSwayFileCheck::cast<KxSwayPose>(file, this, id, object);
        if (pose && KxSwayFileCheck::claim(file, this, id, pose))
            adoptPose(pose);
        break;
    }
    default:
        KxBase::setPointer(file, id, index, object);
        break;
    }
}

void KxSwayLayer::postLoadFile(const KxInFile *file)
{
    KxBase::postLoadFile(file);
    for (KxSwayPose *pose : qAsConst(poses))
        updateChangeMasks(pose);
}

// --- dots -------------------------------------------------------------------

KxSwayPose *KxSwayLayer::newPose(float x, float y)
{
    return new KxSwayPose(x, y, node, false);
}

KxSwayPose *KxSwayLayer::addPose(int x, int y)
{
    auto *pose = new KxSwayPose(float(x), float(y), node, true);
    addPose(pose, false);
    selectedPose = pose;
    return pose;
}

void KxSwayLayer::addPose(KxSwayPose *pose, bool backwardCompatible)
{
    if (!pose)
        return;
    // A dot has one owner: taking it again would delete it twice.
    if (KxSwayLayer *owner = qobject_cast<KxSwayLayer *>(pose->parent())) {
        qWarning() << "KxSwayLayer::addPose(): the pose already belongs to layer"
                   << (owner == this ? title : owner->getTitle()) << "and is not added again";
        return;
    }
    updateChangeMasks(pose);
    adoptPose(pose);
    repaintView();
    if (backwardCompatible)
        pose->convertLegacyValues();
}

void KxSwayLayer::adoptPose(KxSwayPose *pose)
{
    // The parent marks the owner, so that a second owner can be refused.
    pose->setParent(this);
    poses.append(pose);
    attachToView(pose);
}

void KxSwayLayer::addPose(KxSwayPose *pose)
{
    addPose(pose, true);
}

void KxSwayLayer::removePose(KxSwayPose *pose)
{
    if (!pose)
        return;
    if (pose == selectedPose)
        selectedPose = nullptr;
    // Only a dot of this layer is deleted.
    if (poses.removeOne(pose))
        delete pose;
    resetChangeMasks();
    updateChangeMasks(nullptr);
    refreshViewImage();
    repaintView();
}

void KxSwayLayer::setPose(KxSwayPose *pose)
{
    if (!pose)
        return;
    pose->captureFromScene();
    updateChangeMasks(pose);
}

void KxSwayLayer::clearPoses()
{
    qDeleteAll(poses);
    poses.clear();
    selectedPose = nullptr;
    refreshViewImage();
    repaintView();
}

KxSwayPose *KxSwayLayer::getPose(int index) const
{
    return poses.value(index, nullptr);
}

// --- view -------------------------------------------------------------------

void KxSwayLayer::zoomToFit()
{
    if (view)
        view->fitToDots(true, true);
}

void KxSwayLayer::centerView()
{
    if (view)
        view->fitToDots(false, true);
}

void KxSwayLayer::resetView()
{
    if (view)
        view->resetView();
}

void KxSwayLayer::zoomOutToFit()
{
    zoomToFit();
}

bool KxSwayLayer::isVisible()
{
    return visible;
}

void KxSwayLayer::setVisible(bool onoff)
{
    visible = onoff;
}

void KxSwayLayer::repaintView()
{
    if (view)
        view->update();
}

void KxSwayLayer::refreshViewImage()
{
    if (view)
        view->refreshImage();
}

void KxSwayLayer::attachToView(KxSwayPose *pose)
{
    if (view)
        connect(pose, &KxSwayPose::poseChanged, view, &KxSwayLayerView::refreshImage);
}

// --- node and masks ---------------------------------------------------------

void KxSwayLayer::setNode(KxNode *newNode)
{
    if (newNode == node)
        return;
    node = newNode;
    resetChangeMasks();
    if (kxApp->usingInterface())
        repaintView();
}

void KxSwayLayer::setTitle(QString newTitle)
{
    title = newTitle;
}

void KxSwayLayer::setClock(KxSwayClock *newClock)
{
    if (newClock)
        clock.reset(newClock);
}

void KxSwayLayer::resetChangeMasks()
{
    if (!node)
        return;
    const int n = KxSwayPose::nodeListOf(node).size();
    transformMask.fill(false, n);
    propertyMask.fill(false, n);
}

void KxSwayLayer::updateChangeMasks(KxSwayPose *reference)
{
    const int n = KxSwayPose::nodeListOf(node).size();
    if (n != transformMask.size() || n != propertyMask.size())
        resetChangeMasks();
    if (!reference)
        reference = poses.value(0, nullptr);
    if (!reference)
        return;
    const int count = maskedNodeCount(n);
    for (int i = 0; i < count; ++i) {
        const KxSwayNodeData *r = reference->getNodeData(i);
        const KxVec3 rPos = posOf(r);
        const KxVec3 rScale = scaleOf(r);
        const KxQuat rRot = rotOf(r);
        const double rGen = genScaleOf(r);
        bool transformChanged = false;
        bool propertyChanged = false;
        for (KxSwayPose *other : qAsConst(poses)) {
            if (other == reference)
                continue;
            const KxSwayNodeData *q = other->getNodeData(i);
            if (!posOf(q).equals(rPos, 1e-6f) || !rotOf(q).equals(rRot, 1e-5f)
                || !scaleOf(q).equals(rScale, 1e-6f) || genScaleOf(q) != rGen)
                transformChanged = true;
            if (r) {
                const QMap<KxFloatProperty *, double> &values = r->getPropertyValues();
                for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
                    if (!storesValue(q, it.key()) || q->getPropertyValue(it.key()) != it.value()) {
                        propertyChanged = true;
                        break;
                    }
                }
            }
        }
        transformMask[i] = transformChanged;
        propertyMask[i] = propertyChanged;
    }
}

int KxSwayLayer::maskedNodeCount(int nodeCount) const
{
    return std::min({nodeCount, int(transformMask.size()), int(propertyMask.size())});
}

QList<KxFloatProperty *> KxSwayLayer::varyingProperties(KxNode *nd, int i, const QList<KxSwayPose *> &dots)
{
    QList<KxFloatProperty *> props;
    collectPoseProperties(nd, props);
    QList<KxFloatProperty *> varying;
    for (KxFloatProperty *p : qAsConst(props)) {
        bool haveReference = false;
        double reference = 0.0;
        for (const KxSwayPose *dot : dots) {
            const KxSwayNodeData *r = dot->getNodeData(i);
            if (!storesValue(r, p))
                continue;
            const double v = r->getPropertyValue(p);
            if (!haveReference) {
                reference = v;
                haveReference = true;
            } else if (v != reference) {
                varying.append(p);
                break;
            }
        }
    }
    return varying;
}

// --- blending ---------------------------------------------------------------

KxSwayBlendSystem KxSwayLayer::buildBlendSystem(const QVector<KxSwayBlendDot> &dots) const
{
    return ::buildBlendSystem(dots, control->x, control->y);
}

double KxSwayLayer::evaluateBlend(const KxSwayMatrix &A, const KxSwayMatrix &b, KxSwayMatrix &w,
                                  const QVector<KxSwayBlendDot> &dots, bool collinear, double tau) const
{
    return ::evaluateBlend(A, b, w, dots, collinear, tau, control->x, control->y);
}

bool KxSwayLayer::inRecordMode() const
{
    return pane && pane->mode() == KxSwayPane::RecordMode;
}

KxTimeRange KxSwayLayer::keyingRange() const
{
    // In Record mode the scene still stands at the previous recorded frame,
    // so the range covers the frames the tick jumped over.
    if (inRecordMode()) {
        const KxTime s = kxScene->getTime();
        if (s < time)
            return KxTimeRange(s + 1, time);
    }
    return KxTimeRange(time, time);
}

QList<KxSwayPose *> KxSwayLayer::participatingPoses() const
{
    QList<KxSwayPose *> dots;
    for (KxSwayPose *pose : poses) {
        if (!pose->isDisabled())
            dots.append(pose);
    }
    return dots;
}

void KxSwayLayer::orthonormalizeRotation(KxMatrix4 &matrix)
{
    KxVec3 a(matrix.value(0), matrix.value(1), matrix.value(2));
    KxVec3 b(matrix.value(4), matrix.value(5), matrix.value(6));
    KxVec3 c(matrix.value(8), matrix.value(9), matrix.value(10));
    for (int iteration = 0; iteration < 10; ++iteration) {
        KxVec3 na = b.cross(c);
        na.normalize();
        KxVec3 nb = c.cross(a);
        nb.normalize();
        KxVec3 nc = a.cross(b);
        nc.normalize();
        a = (a + na) * 0.5f;
        a.normalize();
        b = (b + nb) * 0.5f;
        b.normalize();
        c = (c + nc) * 0.5f;
        c.normalize();
        const float ab = a.dot(b);
        const float bc = b.dot(c);
        const float ca = c.dot(a);
        const float err = ab * ab + bc * bc + ca * ca;
        if (err < 1e-6f)
            break;
    }
    for (int j = 0; j < 3; ++j) {
        matrix.setValue(0, j, a[j]);
        matrix.setValue(1, j, b[j]);
        matrix.setValue(2, j, c[j]);
    }
}

void KxSwayLayer::applyBlend()
{
    if (!node || poses.size() < 2)
        return;
    const QList<KxSwayPose *> dots = participatingPoses();
    const int n = dots.size();
    if (n < 2)
        return;

    QVector<KxSwayBlendDot> blendDots(n);
    for (int k = 0; k < n; ++k)
        blendDots[k] = KxSwayBlendDot{dots[k]->getX(), dots[k]->getY()};
    ChannelBlender blend(this, blendDots, control->x, control->y, referenceBlend);

    const KxTimeRange range = keyingRange();
    const bool record = inRecordMode();
    const QList<KxNode *> nodes = KxSwayPose::nodeListOf(node);
    const int count = maskedNodeCount(nodes.size());

    QVector<const KxSwayNodeData *> records(n);
    QVector<double> values(n);
    QVector<KxMatrix4> rotations(n);
    for (int i = 0; i < count; ++i) {
        if (!transformMask[i] && !propertyMask[i])
            continue;
        KxNode *nd = nodes[i];
        for (int k = 0; k < n; ++k)
            records[k] = dots[k]->getNodeData(i);

        if (transformMask[i]) {
            auto channel = [&](auto read) {
                for (int k = 0; k < n; ++k)
                    values[k] = read(records[k]);
                return float(blend(values.constData()));
            };
            const float px = channel([](const KxSwayNodeData *r) { return double(posOf(r).x()); });
            const float py = channel([](const KxSwayNodeData *r) { return double(posOf(r).y()); });
            const float pz = channel([](const KxSwayNodeData *r) { return double(posOf(r).z()); });
            const float sx = channel([](const KxSwayNodeData *r) { return double(scaleOf(r).x()); });
            const float sy = channel([](const KxSwayNodeData *r) { return double(scaleOf(r).y()); });
            const float sz = channel([](const KxSwayNodeData *r) { return double(scaleOf(r).z()); });
            for (int k = 0; k < n; ++k)
                values[k] = genScaleOf(records[k]);
            const double g = blend(values.constData());

            float entries[16];
            if (referenceBlend) {
                // Every entry converts every dot's rotation again.
                for (int e = 0; e < 16; ++e) {
                    for (int k = 0; k < n; ++k) {
                        KxMatrix4 m;
                        rotOf(records[k]).getValue(m);
                        values[k] = m.value(e);
                    }
                    entries[e] = float(blend(values.constData()));
                }
            } else {
                for (int k = 0; k < n; ++k)
                    rotOf(records[k]).getValue(rotations[k]);
                for (int e = 0; e < 16; ++e) {
                    for (int k = 0; k < n; ++k)
                        values[k] = rotations[k].value(e);
                    entries[e] = float(blend(values.constData()));
                }
            }
            KxMatrix4 blended;
            blended.setValue(entries);
            orthonormalizeRotation(blended);
            KxQuat rot;
            rot.setValue(blended);
            rot.normalize();

            if (record)
                nd->clearTransformData(range);
            nd->getXPosControl()->setValue(px, time);
            nd->getYPosControl()->setValue(py, time);
            nd->getZPosControl()->setValue(pz, time);
            nd->getXScaleControl()->setValue(sx, time);
            nd->getYScaleControl()->setValue(sy, time);
            nd->getZScaleControl()->setValue(sz, time);
            nd->getScaleControl()->setValue(float(g), time);
            KxVec3 angles(0.0f, 0.0f, 0.0f);
            rot.getValue(nd->getRotationOrder(), angles);
            nd->getXRotControl()->setValue(float(angles.x() * kxSwayRadToDeg), time);
            nd->getYRotControl()->setValue(float(angles.y() * kxSwayRadToDeg), time);
            nd->getZRotControl()->setValue(float(angles.z() * kxSwayRadToDeg), time);
        }

        if (propertyMask[i]) {
            const QList<KxFloatProperty *> props = varyingProperties(nd, i, dots);
            for (KxFloatProperty *p : props) {
                for (int k = 0; k < n; ++k)
                    values[k] = valueOf(records[k], p);
                const double v = blend(values.constData());
                if (record)
                    p->deleteKeys(range);
                p->setValue(float(v), time);
            }
        }
    }

    control->removeKeys(range);
    control->insertKeyAt(time);
}

// --- recording and playback -------------------------------------------------

bool KxSwayLayer::startDrag(float x, float y)
{
    if (dragging || !pane || !node || poses.size() < 2)
        return false;
    const KxSwayPane::SwayMode mode = pane->mode();
    if (mode != KxSwayPane::PreviewMode && mode != KxSwayPane::RecordMode)
        return false;
    // Filled frames still waiting for their step get it now, so the drag's
    // step is its own and the fill timer cannot close it mid-drag.
    if (undoTimer->isActive()) {
        undoTimer->stop();
        finishAnimationEdit(QStringLiteral("Sway Fill Frames"));
    }
    dragging = true;
    playTimer->start(0);
    clock->start();
    recordTicks = time = kxScene->getTime();
    beginAnimationEdit();
    if (KxViewportMgr *viewports = viewportMgr())
        viewports->startManipulation();
    control->x = x;
    control->y = y;
    KxAudioClip *clip = kxScene->getAudio();
    if (pane->playAudio() && clip) {
        const KxTime p = kxScene->getTimeStep() * kxScene->getAudioStartFrame() + kxScene->getTime();
        if (p < clip->getLength()) {
            clip->setPosition(p);
            clip->setFactor(1.0);
            clip->play();
        }
    }
    return true;
}

void KxSwayLayer::endDrag()
{
    if (!dragging)
        return;
    dragging = false;
    playTimer->stop();
    finishAnimationEdit(QStringLiteral("Swaying"));
    if (KxViewportMgr *viewports = viewportMgr())
        viewports->endManipulation();
    if (KxAudioClip *clip = kxScene->getAudio())
        clip->stop();
}

void KxSwayLayer::timerUpdate()
{
    KxTimeRange play = kxScene->getPlayRange();
    KxTimeRange anim = kxScene->getAnimRange();
    const qint64 elapsed = clock->restart();
    const KxTime dt = KxTime(std::trunc(double(elapsed) * KxTicksPerSecond / 1000.0));
    if (recordTicks < play.start || recordTicks > play.end)
        return;

    const bool record = inRecordMode();
    if (record) {
        recordTicks += dt;
        const KxTime step = sceneTimeStep();
        KxTime t = (recordTicks / step) * step;
        if (pane->extendFrames()) {
            if (recordTicks > anim.end) {
                anim.include(t + step);
                kxScene->setAnimRange(anim);
            }
            if (recordTicks > play.end) {
                play.include(t + step);
                kxScene->setPlayRange(play);
            }
        } else if (recordTicks < play.start || recordTicks > play.end) {
            // Recording stops at the end of the play range; later ticks stop
            // at the range test above.
            recordTicks = play.end + 1;
            t = play.end;
        }
        time = t;
    }
    applyBlend();
    if (record)
        kxScene->setTime(time);
}

void KxSwayLayer::undoTimeout()
{
    finishAnimationEdit(QStringLiteral("Sway Fill Frames"));
}

void KxSwayLayer::beginAnimationEdit()
{
    const QList<KxNode *> nodes = KxSwayPose::nodeListOf(node);
    for (int i = 0; i < nodes.size(); ++i) {
        KxNode *nd = nodes[i];
        nd->beginEdit();
        editedNodes.append(nd);
        for (KxFloatProperty *p : varyingProperties(nd, i, poses)) {
            p->beginEdit();
            editedProperties.append(p);
        }
    }
    delete undoHold;
    undoHold = new KxUndoStackHold;
}

void KxSwayLayer::finishAnimationEdit(const QString &caption)
{
    for (const QPointer<KxFloatProperty> &p : qAsConst(editedProperties)) {
        if (p)
            p->finishEdit();
    }
    for (const QPointer<KxNode> &nd : qAsConst(editedNodes)) {
        if (nd)
            nd->finishEdit();
    }
    editedProperties.clear();
    editedNodes.clear();
    if (undoHold) {
        undoHold->accept(caption);
        delete undoHold;
        undoHold = nullptr;
    }
}

void KxSwayLayer::sceneTimeChanged(KxTime t)
{
    if (t % sceneTimeStep() != 0)
        return;
    control->moveToTime(t);
    if (pane && pane->fillFrames()) {
        time = t;
        const KxTimeRange r = control->keyRange();
        // A drag's own time steps must not start the fill timer: it would
        // close the drag's step early.
        if (undoHold && !dragging)
            undoTimer->start(FillUndoDelay);
        if (r.start != r.end && r.start <= t && t <= r.end && !control->keyAt(t)) {
            if (!undoHold) {
                beginAnimationEdit();
                undoTimer->start(FillUndoDelay);
            }
            applyBlend();
        }
    }
    repaintView();
}

void KxSwayLayer::clearAnimation(const KxTimeRange &range)
{
    const QList<KxNode *> nodes = KxSwayPose::nodeListOf(node);
    const int count = maskedNodeCount(nodes.size());
    for (int i = 0; i < count; ++i) {
        KxNode *nd = nodes[i];
        if (transformMask[i])
            nd->clearTransformData(range);
        if (propertyMask[i]) {
            for (KxFloatProperty *p : varyingProperties(nd, i, poses))
                p->deleteKeys(range);
        }
    }
    control->removeKeys(range);
    repaintView();
}
