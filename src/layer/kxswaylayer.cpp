/*
 * Blends one node's pose dots at the control point and turns the result into keys on the node and
 * on the control point. During a drag the play timer drives applyBlend(); while frames are filled,
 * a change of scene time does. applyBlend() gathers the enabled dots through blendCache, blends
 * them and keys the result at the recorder's time. The recorder brackets such writes between
 * beginAnimationEdit() and finishAnimationEdit() as one undo step. The change masks, indexed like
 * the node list, mark where the dots differ, and recomputing them drops the cached values.
 */
#include "kxswaylayer.h"

#include "kxcontrolpoint.h"
#include "kxswayblendcache.h"
#include "kxswayblendchannels.h"
#include "kxswayfilecheck.h"
#include "kxswaynodedata.h"
#include "kxswaylayerview.h"
#include "kxswaypane.h"
#include "kxswaypose.h"
#include "kxswayrecorder.h"

#include "kxapplication.h"
#include "kxaudioclip.h"
#include "kxfloatproperty.h"
#include "kxinfile.h"
#include "kxmainwindow.h"
#include "kxnode.h"
#include "kxoutfile.h"
#include "kxquat.h"
#include "kxscene.h"
#include "kxviewportmgr.h"

#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <utility>

namespace {

// These ids are stored in scene files: with a changed value, loadSection() would pass the sections
// of older files on to KxBase.
enum Section : short {
    TitleSection = 0x202,
    NodeSection = 0x203,
    PosesSection = 0x204,
    ViewSection = 0x205,
};

// Converts t to its frame and back; a time between two frames does not come back equal.
bool isFrameTime(KxTime t)
{
    return kxScene->timeOfFrame(kxScene->frameAt(t)) == t;
}

// Null without a main window, so callers test the result.
KxViewportMgr *viewportMgr()
{
    KxMainWindow *window = kxApp->getInterface();
    return window ? window->getViewportMgr() : nullptr;
}

}

// The view made here has no parent widget; the destructor deletes it if nothing has taken it in by
// then.
KxSwayLayer::KxSwayLayer()
    : KxBase(nullptr, QStringLiteral("SwayLayer"))
{
    init(KxSwayPane::find(), nullptr, QString());
}

KxSwayLayer::KxSwayLayer(KxSwayPane *ownerPane, QWidget *parent, QString caption, const QString &name)
    : KxBase(parent, name)
{
    init(ownerPane, parent, caption);
}

void KxSwayLayer::init(KxSwayPane *ownerPane, QWidget *parent, const QString &caption)
{
    pane = ownerPane;
    node = nullptr;
    title = caption;
    view = nullptr;
    // Without a pane or an interface the view stays null, which is why the methods below test it
    // before use.
    if (pane && kxApp->usingInterface()) {
        view = new KxSwayLayerView(this, parent, QStringLiteral("SwayLayerView"));
        // The group deletes the views it adopted; this one must not be
        // deleted a second time.
        connect(view, &QObject::destroyed, this, [this] { view = nullptr; });
    }
    control = new KxControlPoint(0.0f, 0.0f);
    blendCache = std::make_unique<KxSwayBlendCache>();
    selectedPose = nullptr;
    recorder = std::make_unique<KxSwayRecorder>(this);
    // Both timers are children of the layer, not of the recorder, so they are deleted by the
    // layer's QObject base after the recorder is gone.
    connect(recorder->getPlayTimer(), &QTimer::timeout, this, &KxSwayLayer::timerUpdate);
    connect(recorder->getUndoTimer(), &QTimer::timeout, this, &KxSwayLayer::undoTimeout);
    visible = true;
}

KxSwayLayer::~KxSwayLayer()
{
    // An edit left open (the layer deleted mid-drag or while filling) keeps
    // its step and caption; a drag also lets go of the viewport and the
    // sound.
    if (recorder->isDragging())
        endDrag();
    else if (recorder->isEditOpen())
        finishAnimationEdit(QStringLiteral("Sway Fill Frames"));
    // Taken out first: each dot's destruction would otherwise come back
    // through forgetPose() into the list being deleted.
    const QList<KxSwayPose *> owned = std::exchange(poses, {});
    qDeleteAll(owned);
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
    // No count is written; loadSection() finds the end of the list by reading until readPointer()
    // returns nonzero.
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
    // The object is not available from this call; setPointer() receives it under the same section
    // id.
    case NodeSection:
        file->readPointer();
        break;
    case PosesSection:
        while (file->readPointer() == 0) {
        }
        break;
    case ViewSection: {
        // The order must match save(): zoom, then x offset, then y offset.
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
        KxNode *target = nullptr;
        // When resolve() refuses the object, the current node stays as it is.
        if (KxSwayFileCheck::resolve(file, this, id, object, &target))
            setNode(target);
        break;
    }
    case PosesSection:
        // adoptPose() leaves the masks alone, unlike addPose(); postLoadFile() computes them for
        // the loaded dots.
        if (auto *pose = KxSwayFileCheck::adopt<KxSwayPose>(file, this, id, object))
            adoptPose(pose);
        break;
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
    // The dot is not in the list yet: the layer owns it only after it is passed to addPose().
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
    // The new dot is the reference, so it need not be in the list yet: it is compared with the
    // dots already owned.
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
    // A script that made the dot can still free it: the layer then lets
    // go of it instead of keeping a dangling pointer.
    connect(pose, &QObject::destroyed, this, [this, pose] { forgetPose(pose); });
    attachToView(pose);
}

void KxSwayLayer::forgetPose(KxSwayPose *pose)
{
    // Only the address is used: the dot is gone.
    if (!poses.removeAll(pose))
        return;
    if (pose == selectedPose)
        selectedPose = nullptr;
    // Reset first: when no dot is left, updateChangeMasks() returns before writing an entry, and
    // the old marks would stay.
    resetChangeMasks();
    updateChangeMasks(nullptr);
    refreshViewImage();
    repaintView();
}

// Converts legacy values, unlike addPose(int, int), which passes false.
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
    // Deleting the dot does call forgetPose(), but that returns early because the dot has already
    // left the list, so masks and view are brought up to date here.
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
    // The dot now holds other values, so the masks are compared anew with it as the reference,
    // which also drops the cached blend.
    updateChangeMasks(pose);
}

void KxSwayLayer::clearPoses()
{
    blendCache->drop();
    // Emptying the list before deleting makes forgetPose() return at once, instead of recomputing
    // masks against dots that are about to go.
    const QList<KxSwayPose *> owned = std::exchange(poses, {});
    qDeleteAll(owned);
    selectedPose = nullptr;
    refreshViewImage();
    repaintView();
}

KxSwayPose *KxSwayLayer::getPose(int index) const
{
    // An index out of range, negative ones included, gives nullptr.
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

// Sets only the flag that isVisible() returns; the view is neither shown nor hidden here.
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
    // Qt removes this connection when the dot or the view is destroyed, so no disconnect is
    // needed.
    if (view)
        connect(pose, &KxSwayPose::poseChanged, view, &KxSwayLayerView::refreshImage);
}

// --- node and masks ---------------------------------------------------------

void KxSwayLayer::setNode(KxNode *newNode)
{
    if (newNode == node)
        return;
    node = newNode;
    // Mask entries are indexed by the old node's list and mean nothing for the new one.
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
    // Null leaves the current clock in place; any other clock replaces it and the old one is
    // deleted.
    recorder->setClock(newClock);
}

QTimer *KxSwayLayer::getPlayTimer() const
{
    return recorder->getPlayTimer();
}

QTimer *KxSwayLayer::getUndoTimer() const
{
    return recorder->getUndoTimer();
}

KxSwayClock *KxSwayLayer::getClock() const
{
    return recorder->getClock();
}

// The unrounded recording position, which can lie between frames or one tick past the play range
// once recording has reached its end; getTime() gives the time that is keyed.
KxTime KxSwayLayer::getRecordTicks() const
{
    return recorder->getRecordTicks();
}

KxTime KxSwayLayer::getTime() const
{
    return recorder->getTime();
}

bool KxSwayLayer::isDragging() const
{
    return recorder->isDragging();
}

void KxSwayLayer::resetChangeMasks()
{
    blendCache->drop();
    if (!node)
        return;
    const int n = KxSwayPose::nodeListOf(node).size();
    // fill() with a size also resizes, so both masks end up with one entry per listed node.
    transformMask.fill(false, n);
    propertyMask.fill(false, n);
}

// Marks a node when some dot differs from the reference. With positions x = 0, 0 and 5 and the
// first dot as reference, the third dot alone sets the node's transform mask.
void KxSwayLayer::updateChangeMasks(KxSwayPose *reference)
{
    blendCache->drop();
    const int n = KxSwayPose::nodeListOf(node).size();
    if (n != transformMask.size() || n != propertyMask.size())
        resetChangeMasks();
    if (!reference)
        reference = poses.value(0, nullptr);
    if (!reference)
        return;
    const int count = maskedNodeCount(n);
    for (int i = 0; i < count; ++i) {
        // The entry can be null, hence the static readers here and the test of r before its
        // property values are used.
        const KxSwayNodeData *r = reference->getNodeData(i);
        const KxVec3 rPos = KxSwayNodeData::posOf(r);
        const KxVec3 rScale = KxSwayNodeData::scaleOf(r);
        const KxQuat rRot = KxSwayNodeData::rotOf(r);
        const double rGen = KxSwayNodeData::genScaleOf(r);
        bool transformChanged = false;
        bool propertyChanged = false;
        for (KxSwayPose *other : qAsConst(poses)) {
            if (other == reference)
                continue;
            const KxSwayNodeData *q = other->getNodeData(i);
            // Positions and scales are compared with a tolerance of 1e-6 and rotations with 1e-5,
            // so tiny rounding differences do not mark a node; the genScale values must match
            // exactly.
            if (!KxSwayNodeData::posOf(q).equals(rPos, 1e-6f) || !KxSwayNodeData::rotOf(q).equals(rRot, 1e-5f)
                || !KxSwayNodeData::scaleOf(q).equals(rScale, 1e-6f) || KxSwayNodeData::genScaleOf(q) != rGen)
                transformChanged = true;
            if (r) {
                const QMap<KxFloatProperty *, double> &values = r->getPropertyValues();
                for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
                    // A property that the other dot does not store counts as a change, like a
                    // different value. The break ends only this property scan; the remaining dots
                    // are still compared.
                    if (!KxSwayNodeData::storesValue(q, it.key()) || q->getPropertyValue(it.key()) != it.value()) {
                        propertyChanged = true;
                        break;
                    }
                }
            }
        }
        // Written even when nothing differs, so that marks from an earlier comparison are cleared.
        transformMask[i] = transformChanged;
        propertyMask[i] = propertyChanged;
    }
}

// The node list can change after the masks were sized. The smallest size keeps an index valid in
// all three: 5 nodes with masks of 3 entries give 3.
int KxSwayLayer::maskedNodeCount(int nodeCount) const
{
    return std::min({nodeCount, int(transformMask.size()), int(propertyMask.size())});
}

// --- blending ---------------------------------------------------------------

KxSwayBlendSystem KxSwayLayer::buildBlendSystem(const QVector<KxSwayBlendDot> &dots) const
{
    return KxSwayBlend::buildBlendSystem(dots, control->x, control->y);
}

double KxSwayLayer::evaluateBlend(const KxSwayMatrix &A, const KxSwayMatrix &b, KxSwayMatrix &w,
                                  const QVector<KxSwayBlendDot> &dots, bool collinear, double tau) const
{
    return KxSwayBlend::evaluateBlend(A, b, w, dots, collinear, tau, control->x, control->y);
}

bool KxSwayLayer::inRecordMode() const
{
    // Without a pane this is false, so keys are then written for a single time and no range is
    // cleared.
    return pane && pane->mode() == KxSwayPane::RecordMode;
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
    KxSwayBlendChannels::orthonormalizeRotation(matrix);
}

void KxSwayLayer::applyBlend()
{
    if (!node || poses.size() < 2)
        return;
    // Kept only while an edit is open: outside a drag or a fill nothing
    // tells the layer that a dot's values changed.
    const KxSwayBlendChannels &gathered = blendCache->gather(
        KxSwayPose::nodeListOf(node), participatingPoses(), transformMask, propertyMask, recorder->isEditOpen());
    // The first test counts disabled dots too: three dots with two disabled pass it, but leave one
    // here and nothing is blended.
    if (gathered.dots().size() < 2)
        return;
    // Works on what gather() left in the cache and leaves the targets that writeKeys() reads, so
    // these three steps cannot change places.
    blendCache->blendAt(control->x, control->y, referenceBlend);
    writeKeys();
}

void KxSwayLayer::writeKeys()
{
    const bool record = inRecordMode();
    const KxTime time = recorder->getTime();
    // In Record mode, with the scene at 100 and the recorder at 260, this is 101 to 260, and the
    // part to clear is 101 to 259. With both at 260 it is 260 to 260, the part to clear runs from
    // 260 to 259, and nothing is cleared.
    const KxTimeRange range = recorder->keyingRange(record);
    // The key at `time` itself is replaced in place when it is set.
    const KxTimeRange skipped(range.start, time - 1);
    const bool clearSkipped = record && skipped.start <= skipped.end;
    blendCache->writeKeys(time, clearSkipped ? &skipped : nullptr);
    // The control point's old keys go over the whole range, `time` included, before its new key is
    // inserted.
    control->removeKeys(range);
    control->insertKeyAt(time);
}

// --- recording and playback -------------------------------------------------

bool KxSwayLayer::startDrag(float x, float y)
{
    if (recorder->isDragging() || !pane || !node || poses.size() < 2)
        return false;
    const KxSwayPane::SwayMode mode = pane->mode();
    if (mode != KxSwayPane::PreviewMode && mode != KxSwayPane::RecordMode)
        return false;
    // Filled frames still waiting for their step get it now, so the drag's
    // step is its own and the fill timer cannot close it mid-drag.
    if (recorder->stopFillTimer())
        finishAnimationEdit(QStringLiteral("Sway Fill Frames"));
    // Restarts the clock and takes the scene's current time as the start that recorded times count
    // from.
    recorder->startDrag();
    beginAnimationEdit();
    if (KxViewportMgr *viewports = viewportMgr())
        viewports->startManipulation();
    // Nothing is blended yet: the play timer has an interval of 0 and fires from the event loop,
    // where timerUpdate() blends at this position.
    control->x = x;
    control->y = y;
    KxAudioClip *clip = kxScene->getAudio();
    if (pane->playAudio() && clip) {
        // The scene time shifted by the audio's start frame in ticks: a time step of 160, start
        // frame 10 and scene time 800 give 2400. A position at or past the clip's end plays
        // nothing.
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
    if (!recorder->isDragging())
        return;
    // Stops the play timer before the edit is closed, so that no further tick writes keys outside
    // the undo step.
    recorder->endDrag();
    finishAnimationEdit(QStringLiteral("Swaying"));
    if (KxViewportMgr *viewports = viewportMgr())
        viewports->endManipulation();
    // Stopped without asking playAudio(), so a setting switched off during the drag does not leave
    // the sound running.
    if (KxAudioClip *clip = kxScene->getAudio())
        clip->stop();
}

void KxSwayLayer::timerUpdate()
{
    const bool record = inRecordMode();
    // False once the position has left the play range. If the range ends at 4800 and the clock
    // reaches 4900 without extending, this tick still keys 4800 and the position becomes 4801, so
    // the next tick returns here.
    if (!recorder->advance(record, record && pane->extendFrames()))
        return;
    applyBlend();
    // Must follow the blend: keyingRange() reads the scene's time as the previously recorded
    // frame. Moved earlier, the range would shrink to one time and old keys in the frames jumped
    // over would stay.
    if (record)
        kxScene->setTime(recorder->getTime());
}

// The fill timer is single-shot and restarted by further frame changes, so this runs after a 500
// ms pause and closes the filled frames as one undo step.
void KxSwayLayer::undoTimeout()
{
    finishAnimationEdit(QStringLiteral("Sway Fill Frames"));
}

void KxSwayLayer::beginAnimationEdit()
{
    recorder->beginEdit(KxSwayPose::nodeListOf(node), poses);
    // Dots may have changed while no edit was open, so the first blend of this edit has to gather
    // them again.
    blendCache->drop();
}

void KxSwayLayer::finishAnimationEdit(const QString &caption)
{
    recorder->finishEdit(caption);
    // Values gathered during the edit were marked for reuse, which holds only while it is open.
    blendCache->drop();
}

void KxSwayLayer::sceneTimeChanged(KxTime t)
{
    if (!isFrameTime(t))
        return;
    // Comes before the fill below, because applyBlend() blends at the control point's current
    // position.
    control->moveToTime(t);
    if (pane && pane->fillFrames()) {
        // writeKeys() keys at the recorder's time, so it has to be t before applyBlend() runs.
        recorder->setTime(t);
        const KxTimeRange r = control->keyRange();
        // A drag's own time steps must not start the fill timer: it would
        // close the drag's step early.
        if (recorder->isEditOpen() && !recorder->isDragging())
            recorder->restartFillTimer();
        // Fills only frames inside the control point's key range that have no control key yet. For
        // keys at 0 and 800, time 160 is filled, 0 and 800 are skipped as already keyed, and 960
        // lies outside.
        if (r.start != r.end && r.start <= t && t <= r.end && !control->keyAt(t)) {
            // The first filled frame opens the edit; those that follow before the timer fires
            // share it.
            if (!recorder->isEditOpen()) {
                beginAnimationEdit();
                recorder->restartFillTimer();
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
        // Nodes whose transforms do not differ between the dots keep their transform keys, as the
        // blend is not what drives them.
        if (transformMask[i])
            nd->clearTransformData(range);
        if (propertyMask[i]) {
            for (KxFloatProperty *p : KxSwayBlendChannels::varyingProperties(nd, i, poses))
                p->deleteKeys(range);
        }
    }
    control->removeKeys(range);
    repaintView();
}
