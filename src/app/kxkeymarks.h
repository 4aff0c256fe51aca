#ifndef KXKEYMARKS_H
#define KXKEYMARKS_H

#include "kxnode.h"
#include "kxtime.h"

#include <QList>
#include <QPointer>
#include <QVector>
#include <QWidget>

class KxFloatProperty;
class QSlider;

// A strip under the timeline's scrubber that marks the times at which the
// selected node, or any bone of a selected figure, has keys. The times are
// gathered again at most once per paint, however many keys a recording
// sets in between.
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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setNode(KxNode *node);
    void keysChanged();
    void gather() const;
    static QList<KxFloatProperty *> animatedProperties(KxNode *node);

    QSlider *m_scrubber;
    QPointer<KxNode> m_node;
    QList<QMetaObject::Connection> m_watches;
    mutable QVector<KxTime> m_times;
    mutable bool m_stale = true;
};

#endif
