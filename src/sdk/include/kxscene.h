#ifndef KXSCENE_H
#define KXSCENE_H

#include "kxglobal.h"
#include "kxtime.h"

#include <QList>
#include <QListIterator>
#include <QObject>
#include <QSet>
#include <QVector>

class KxAudioClip;
class KxNode;

// The open scene: its nodes in order, the selection, the time and ranges and
// the sound track. Top-level nodes added to the scene are owned by it; a
// figure's bones are listed right after the figure.
class KXCORE_EXPORT KxScene : public QObject
{
    Q_OBJECT
public:
    static KxScene *instance();

    // Takes ownership of a top-level node; lists it and (for a figure) its
    // bones, emitting nodeAdded() for each, figure first.
    void addNode(KxNode *node);
    // Unlists the node (and its bones), emits nodeRemoved() for each and
    // deletes it. A removed primary selection is cleared first.
    void removeNode(KxNode *node);
    // Unlists without deleting: the caller owns the node afterwards.
    KxNode *takeNode(KxNode *node);
    QList<KxNode *> getNodes() const { return m_nodes; }
    QListIterator<KxNode *> nodeListIterator() const { return QListIterator<KxNode *>(m_nodes); }
    int getNumNodes() const { return m_nodes.size(); }
    KxNode *getNode(int index) const { return m_nodes.value(index); }
    bool contains(const KxNode *node) const { return m_listed.contains(const_cast<KxNode *>(node)); }
    // First node with that object name, or null.
    KxNode *findNode(const QString &name) const;

    KxNode *getPrimarySelection() const { return m_selection; }
    // Only a listed node (or null) can be selected.
    void setPrimarySelection(KxNode *node);

    KxTime getTime() const { return m_time; }
    void setTime(KxTime time);
    KxTime getTimeStep() const { return m_timeStep; }
    // A step that is not positive is refused with a warning.
    void setTimeStep(KxTime step);
    // The frame at or before a time: frames round down, also before zero.
    int frameAt(KxTime time) const;
    int getFrame() const { return frameAt(m_time); }
    // Ranges given end first are stored in order; rangesChanged() tells.
    KxTimeRange getPlayRange() const { return m_playRange; }
    void setPlayRange(const KxTimeRange &range);
    KxTimeRange getAnimRange() const { return m_animRange; }
    void setAnimRange(const KxTimeRange &range);

    // The scene owns its clip; setting a new one deletes the old.
    KxAudioClip *getAudio() const { return m_audio; }
    void setAudio(KxAudioClip *clip);
    int getAudioStartFrame() const { return m_audioStartFrame; }
    void setAudioStartFrame(int frame) { m_audioStartFrame = frame; }

    // Asks every view to redraw.
    void update();
    // A property's value or keys changed. valuesChanged() follows once,
    // when control is back in the event loop, however many changed.
    void noteValuesChanged();
    // Removes and deletes every node, resets time, ranges, selection and
    // audio, clears the undo stack, then emits sceneCleared().
    void clear();

Q_SIGNALS:
    void nodeAdded(KxNode *node);
    void nodeRemoved(KxNode *node);
    void primarySelectionChanged(KxNode *node);
    void timeChanged(KxTime time);
    void rangesChanged();
    void sceneUpdated();
    void sceneCleared();
    void valuesChanged();

private:
    friend class KxNode;
    friend class KxSkeleton;
    KxScene();
    ~KxScene() override;
    // Takes the nodes out of the list in one pass.
    void unlist(const QSet<KxNode *> &nodes);
    // Listed nodes deleted by someone else leave the list quietly.
    void nodesDestroyed(const QVector<KxNode *> &nodes);

    QList<KxNode *> m_nodes;
    QSet<KxNode *> m_listed;  // the same nodes, for lookups
    KxNode *m_selection = nullptr;
    KxAudioClip *m_audio = nullptr;
    KxTime m_time = 0;
    KxTime m_timeStep = 160;
    KxTimeRange m_playRange{0, 4800};
    KxTimeRange m_animRange{0, 4800};
    int m_audioStartFrame = 0;
    bool m_valuesChangedPending = false;
};

#define kxScene (KxScene::instance())

#endif
