/*
 * Keeps the scene's nodes, selection, time, ranges and audio, and announces changes by signals.
 * m_nodes holds the order and m_listed the same nodes for quick lookup, so both must change
 * together. A figure enters and leaves with its bones, through addNode() and takeNode() or, when
 * it is deleted directly, through nodesDestroyed(). Removal clears the selection, then unlists,
 * then emits nodeRemoved(), so receivers of that signal find the lists already up to date.
 */
#include "kxscene.h"
#include "kxaudioclip.h"
#include "kxbone.h"
#include "kxnode.h"
#include "kxskeleton.h"
#include "kxquat.h"
#include "kxundostack.h"
#include "kxvec3.h"

#include <QtDebug>

#include <algorithm>

namespace {
const KxTime kDefaultTimeStep = 160;
const KxTimeRange kDefaultRange(0, 4800);
}

KxScene *KxScene::instance()
{
    // Never destroyed: nodes may carry data of plug-ins unloaded before exit.
    static KxScene *scene = new KxScene;
    return scene;
}

KxScene::KxScene()
{
    // Signal arguments must be known by name for queued connections, signal
    // spies and scripts.
    qRegisterMetaType<KxNode *>("KxNode*");
    qRegisterMetaType<KxTime>("KxTime");
    qRegisterMetaType<KxVec3>("KxVec3");
    qRegisterMetaType<KxQuat>("KxQuat");
}

KxScene::~KxScene() = default;

void KxScene::addNode(KxNode *node)
{
    if (!node || m_listed.contains(node))
        return;
    if (qobject_cast<KxBone *>(node)) {
        qWarning("KxScene::addNode(): bone \"%s\" enters the scene with its figure only",
                 qPrintable(node->objectName()));
        return;
    }
    // The figure and all its bones are listed before the first signal, so a receiver never sees
    // half a figure.
    m_nodes.append(node);
    m_listed.insert(node);
    QList<KxBone *> bones;
    if (auto *figure = qobject_cast<KxSkeleton *>(node)) {
        bones = figure->getAllBones();
        for (KxBone *bone : qAsConst(bones)) {
            m_nodes.append(bone);
            m_listed.insert(bone);
        }
    }
    emit nodeAdded(node);
    // A receiver may have removed the figure meanwhile.
    for (KxBone *bone : qAsConst(bones)) {
        if (m_listed.contains(bone))
            emit nodeAdded(bone);
    }
}

void KxScene::removeNode(KxNode *node)
{
    // The node is already unlisted when its destructor calls nodesDestroyed(), so nodeRemoved() is
    // not emitted a second time.
    if (takeNode(node))
        delete node;
}

// Unlists a node without deleting it and hands it back to the caller. Null means that nothing was
// taken: the node was null, not listed, or a bone.
KxNode *KxScene::takeNode(KxNode *node)
{
    if (!node || !m_listed.contains(node))
        return nullptr;
    if (qobject_cast<KxBone *>(node)) {
        qWarning("KxScene::takeNode(): bone \"%s\" leaves the scene with its figure only",
                 qPrintable(node->objectName()));
        return nullptr;
    }
    QList<KxNode *> gone;
    gone.append(node);
    if (auto *figure = qobject_cast<KxSkeleton *>(node)) {
        for (KxBone *bone : figure->getAllBones()) {
            if (m_listed.contains(bone))
                gone.append(bone);
        }
    }
    const QSet<KxNode *> goneSet(gone.cbegin(), gone.cend());
    if (m_selection && goneSet.contains(m_selection))
        setPrimarySelection(nullptr);
    unlist(goneSet);
    for (KxNode *n : qAsConst(gone))
        emit nodeRemoved(n);
    return node;
}

void KxScene::unlist(const QSet<KxNode *> &nodes)
{
    if (nodes.isEmpty())
        return;
    // One pass over the list for the whole set, which keeps the remaining nodes in order.
    m_nodes.erase(std::remove_if(m_nodes.begin(), m_nodes.end(), [&nodes](KxNode *n) { return nodes.contains(n); }),
                  m_nodes.end());
    for (KxNode *n : nodes)
        m_listed.remove(n);
}

void KxScene::nodesDestroyed(const QVector<KxNode *> &nodes)
{
    // Nodes no longer listed are passed over. A figure's destructor reports itself and its bones
    // at once; the later calls from each one's own KxNode destructor then find nothing to do.
    QVector<KxNode *> listed;
    for (KxNode *node : nodes) {
        if (m_listed.contains(node))
            listed.append(node);
    }
    if (listed.isEmpty())
        return;
    const QSet<KxNode *> gone(listed.cbegin(), listed.cend());
    if (m_selection && gone.contains(m_selection)) {
        m_selection = nullptr;
        emit primarySelectionChanged(nullptr);
    }
    unlist(gone);
    // For a plain node this runs inside ~KxNode(), when any derived part is already gone, so the
    // pointer serves receivers mainly as a key.
    for (KxNode *node : qAsConst(listed))
        emit nodeRemoved(node);
}

KxNode *KxScene::findNode(const QString &name) const
{
    for (KxNode *node : m_nodes) {
        if (node->objectName() == name)
            return node;
    }
    return nullptr;
}

void KxScene::setPrimarySelection(KxNode *node)
{
    if (node && !m_listed.contains(node)) {
        qWarning("KxScene::setPrimarySelection(): node \"%s\" is not in the scene",
                 qPrintable(node->objectName()));
        return;
    }
    if (node == m_selection)
        return;
    m_selection = node;
    emit primarySelectionChanged(node);
}

void KxScene::setTime(KxTime time)
{
    if (time == m_time)
        return;
    m_time = time;
    emit timeChanged(time);
}

void KxScene::setTimeStep(KxTime step)
{
    // frameAt() divides by the step, so zero must never be stored.
    if (step <= 0) {
        qWarning("KxScene::setTimeStep(): the time step must be positive, not %d", int(step));
        return;
    }
    m_timeStep = step;
}

int KxScene::frameAt(KxTime time) const
{
    const qint64 step = m_timeStep;
    const qint64 t = time;
    // Rounds down on both sides of zero, where plain division would round towards it. With step
    // 160, time 159 is frame 0, -1 and -160 are frame -1, and -161 is frame -2.
    return int(t >= 0 ? t / step : -((-t + step - 1) / step));
}

static KxTimeRange ordered(const KxTimeRange &range)
{
    // A reversed range is swapped, 4800..0 becoming 0..4800, so the stored ranges have start <=
    // end.
    return range.start <= range.end ? range : KxTimeRange(range.end, range.start);
}

void KxScene::setPlayRange(const KxTimeRange &range)
{
    const KxTimeRange r = ordered(range);
    if (r == m_playRange)
        return;
    m_playRange = r;
    emit rangesChanged();
}

void KxScene::setAnimRange(const KxTimeRange &range)
{
    const KxTimeRange r = ordered(range);
    if (r == m_animRange)
        return;
    m_animRange = r;
    emit rangesChanged();
}

void KxScene::setAudio(KxAudioClip *clip)
{
    // Setting the current clip again must not delete it.
    if (clip == m_audio)
        return;
    delete m_audio;
    m_audio = clip;
    if (m_audio)
        m_audio->setParent(this);
}

void KxScene::update()
{
    emit sceneUpdated();
}

void KxScene::noteValuesChanged()
{
    // A drag sets thousands of values a second: one signal per turn.
    if (m_valuesChangedPending)
        return;
    m_valuesChangedPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Reset before the signal, so a change made by a receiver queues another one for a
            // later turn.
            m_valuesChangedPending = false;
            emit valuesChanged();
        },
        Qt::QueuedConnection);
}

void KxScene::clear()
{
    setPrimarySelection(nullptr);
    // The front is read anew each time, because removing a figure takes its bones off the list
    // too.
    while (!m_nodes.isEmpty()) {
        KxNode *node = m_nodes.first();
        // Bones go with their figure; a stray one is dropped from the list.
        if (qobject_cast<KxBone *>(node)) {
            unlist({node});
            continue;
        }
        removeNode(node);
    }
    setAudio(nullptr);
    m_audioStartFrame = 0;
    m_timeStep = kDefaultTimeStep;
    setTime(0);
    // The ranges are written directly, so resetting both emits rangesChanged() once instead of
    // twice.
    if (m_playRange != kDefaultRange || m_animRange != kDefaultRange) {
        m_playRange = kDefaultRange;
        m_animRange = kDefaultRange;
        emit rangesChanged();
    }
    kxUndoStack->clear();
    // Comes last, when nodes, time, ranges and undo history have all been reset.
    emit sceneCleared();
}
