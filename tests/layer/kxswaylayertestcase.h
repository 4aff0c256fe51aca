#ifndef KXSWAYLAYERTESTCASE_H
#define KXSWAYLAYERTESTCASE_H

#include "kxswaylayer.h"
#include "kxswaymanualclock.h"
#include "kxswaypane.h"
#include "kxswaypose.h"
#include "kxtestfigure.h"

#include "kxbone.h"
#include "kxfloatproperty.h"
#include "kxmorph.h"
#include "kxscene.h"
#include "kxskeleton.h"

#include <QString>
#include <QTemporaryDir>
#include <QVector>
#include <QtTest>

#include <cmath>

// Pose values a test dot is captured from.
struct DotValues
{
    float hipRotX = 0.0f;
    float hipPosY = 0.0f;
    float blink = 0.0f;
    float chestRotX = 0.0f;
    float figureScale = 1.0f;
};

// Three dots spanning the plane: the hip and Blink vary, the chest does not.
inline const DotValues DotA{10.0f, 1.0f, 0.0f, 5.0f, 1.0f};
inline const DotValues DotB{50.0f, 3.0f, 1.0f, 5.0f, 1.0f};
inline const DotValues DotC{30.0f, 5.0f, 0.5f, 5.0f, 1.0f};

inline void setStatic(KxFloatProperty *p, float v)
{
    p->setStaticValue(v);
}

inline bool hasKey(KxFloatProperty *p, KxTime t)
{
    return p->findKey(t) >= 0;
}

inline float keyValue(KxFloatProperty *p, KxTime t)
{
    const int index = p->findKey(t);
    return index >= 0 ? p->getKeyValue(index) : std::nanf("");
}

inline QString maskText(const QVector<bool> &mask)
{
    QString text;
    for (bool on : mask)
        text += on ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

// A layer on the test figure, driven by a manual clock, with its pane; the
// layer tests derive from it and call the set-up steps from their slots.
class KxSwayLayerTestCase : public QObject
{
protected:
    // What the drags play lands in a file instead of a sound device.
    void setUpSoundSink();
    void setUpLayer();
    void tearDownLayer();

    KxSwayPose *addDot(int x, int y, const DotValues &v);
    // A Record drag from start over the given ticks, each ms apart.
    void recordSpan(KxTime start, int ticks, qint64 ms);

    KxTestFigure fig;
    KxSwayPane *pane = nullptr;
    KxSwayLayer *layer = nullptr;
    KxSwayManualClock *clock = nullptr;
    QTemporaryDir soundDir;
};

#endif
