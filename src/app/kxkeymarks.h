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
// selected node, or any bone of a selected figure, has keys. A key that a
// property appends behind its last one (what recording does) joins the marks
// at once; any other change of keys gathers them all again, at most once per
// paint.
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
    void watch(const QList<KxFloatProperty *> &properties);
    void keysChanged();
    void propertyChanged(int index);
    void gather() const;
    static QList<KxFloatProperty *> animatedProperties(KxNode *node);

    QSlider *m_scrubber;
    QPointer<KxNode> m_node;
    QList<QMetaObject::Connection> m_watches;
    // What each watched property held when the marks last took it in.
    struct Watch
    {
        QPointer<KxFloatProperty> property;
        int count;
        KxTime last;
    };
    mutable std::vector<Watch> m_watched;
    mutable QVector<KxTime> m_times;
    mutable bool m_stale = true;
};

#endif
