#ifndef KXKEYMARKS_H
#define KXKEYMARKS_H

#include "kxnode.h"
#include "kxtime.h"

#include <QList>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <vector>

class KxFloatProperty;
class QSlider;

// A strip under the timeline's scrubber that marks the times at which the
// selected node, or any bone of a selected figure, has keys. The marks count
// the properties keying each time and follow each key added or removed, so
// recording, over empty frames or existing animation, costs per key it
// writes; a track replaced whole (undo, redo) or a change of bones gathers
// them all again, at most once per paint.
class KxKeyMarks : public QWidget
{
    Q_OBJECT
public:
    explicit KxKeyMarks(QSlider *scrubber, QWidget *parent = nullptr);
    ~KxKeyMarks() override;

    // Every key time, sorted, each once.
    QVector<KxTime> keyTimes() const;
    // The nearest key time before (after) t; false when there is none.
    bool previousKey(KxTime t, KxTime *key) const;
    bool nextKey(KxTime t, KxTime *key) const;

    QSize sizeHint() const override;

    // How often the marks were gathered from every key of every property.
    int gatherCount() const { return m_gathers; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setNode(KxNode *node);
    void watch(const QList<KxFloatProperty *> &properties);
    void keysChanged();
    void keyAdded(KxTime time);
    void keysAboutToBeRemoved(const KxFloatProperty *property, KxTime first, KxTime last);
    void gather() const;
    static QList<KxFloatProperty *> animatedProperties(KxNode *node);

    QSlider *m_scrubber;
    QPointer<KxNode> m_node;
    QList<QMetaObject::Connection> m_watches;
    mutable QList<QPointer<KxFloatProperty>> m_watched;
    mutable QVector<KxTime> m_times;
    // Beside each time of m_times, how many watched properties key it.
    mutable QVector<int> m_counts;
    mutable int m_gathers = 0;
    mutable bool m_stale = true;
};

#endif
