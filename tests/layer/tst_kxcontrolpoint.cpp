/*
 * Tests the key track of a control point: keys that hold a place at a time, and the point that is
 * moved along them. Inserting and removing keys goes through the shared undo stack, so the tests
 * check the track and the stack together, both outside a hold, where each change is a step, and
 * inside one, where the changes become a single step. The last test checks that steps on the stack
 * can outlive their control point.
 */
#include "kxcontrolpoint.h"
#include "kxpointkey.h"
#include "kxpointkeylist.h"

#include "kxundostack.h"
#include "kxundostackhold.h"

#include <QtTest>

class TestKxControlPoint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The stack is shared by the tests, so it is emptied on both sides of each one; otherwise
    // steps of an earlier control point would still be on it.
    void init() { kxUndoStack->clear(); }
    void cleanup() { kxUndoStack->clear(); }

    void emptyTrack();
    void keysStaySortedAndUnique();
    void replacingKeyPushesRemoveThenInsert();
    void rekeyingInAHoldFolds();
    void removeKeysIsInclusive();
    void moveToTime_data();
    void moveToTime();
    void undoAfterControlPointIsGone();
};

static QList<KxTime> keyTimes(const KxControlPoint &control)
{
    QList<KxTime> times;
    for (const KxPointKey *key : control.getKeys()->toList())
        times.append(key->time);
    return times;
}

void TestKxControlPoint::emptyTrack()
{
    KxControlPoint control;
    QCOMPARE(control.x, 0.0f);
    QCOMPARE(control.y, 0.0f);
    QVERIFY(!control.keyAt(0));
    // An empty track reports the same range as a single key at time 0, so the range alone does not
    // tell whether there are keys; keyAt() does.
    QCOMPARE(control.keyRange(), KxTimeRange(0, 0));
    control.removeKeys(KxTimeRange(-100, 100));
    control.x = 3.0f;
    control.moveToTime(40);
    QCOMPARE(control.x, 3.0f);

    control.insertKey(new KxPointKey(1.0f, 2.0f, 50));
    // A single key is a zero-length range.
    QCOMPARE(control.keyRange(), KxTimeRange(50, 50));
}

void TestKxControlPoint::keysStaySortedAndUnique()
{
    KxControlPoint control;
    // Time 100 comes twice and out of order; the second key takes the place of the first, which
    // leaves four keys from five inserts.
    for (KxTime t : {300, 100, 200, 100, 0})
        control.insertKey(new KxPointKey(float(t), 0.0f, t));
    QCOMPARE(keyTimes(control), (QList<KxTime>{0, 100, 200, 300}));
    QCOMPARE(control.keyRange(), KxTimeRange(0, 300));

    control.x = 7.0f;
    control.y = 8.0f;
    // Takes the place from the point itself, so x and y have to be set first.
    control.insertKeyAt(150);
    QCOMPARE(control.keyAt(150)->x, 7.0f);
    QCOMPARE(control.keyAt(150)->y, 8.0f);
    control.removeKeyAt(150);
    // There is no key at 151, and removing it changes nothing.
    control.removeKeyAt(151);
    QCOMPARE(keyTimes(control), (QList<KxTime>{0, 100, 200, 300}));
}

void TestKxControlPoint::replacingKeyPushesRemoveThenInsert()
{
    KxControlPoint control;
    control.insertKey(new KxPointKey(1.0f, 2.0f, 40));
    const int before = kxUndoStack->count();

    // Outside a hold every item is a step of its own: the remove, then the insert.
    control.insertKey(new KxPointKey(5.0f, 6.0f, 40));
    QCOMPARE(kxUndoStack->count(), before + 2);
    QCOMPARE(control.getKeys()->count(), 1);
    QCOMPARE(control.keyAt(40)->x, 5.0f);

    // Between the two undos the track is empty: the new key is gone and the old one is not back
    // yet.
    kxUndoStack->undo();  // the insert
    QVERIFY(!control.keyAt(40));
    kxUndoStack->undo();  // the remove
    QVERIFY(control.keyAt(40));
    QCOMPARE(control.keyAt(40)->x, 1.0f);
    QCOMPARE(control.keyAt(40)->y, 2.0f);
    QCOMPARE(control.getKeys()->count(), 1);

    kxUndoStack->redo();
    kxUndoStack->redo();
    QCOMPARE(control.keyAt(40)->x, 5.0f);
    QCOMPARE(control.keyAt(40)->y, 6.0f);
    QCOMPARE(control.getKeys()->count(), 1);
}

// A drag re-keys its frame on every tick: inside a hold that is one change
// per frame, and the history tells its true size.
void TestKxControlPoint::rekeyingInAHoldFolds()
{
    KxControlPoint control;
    control.insertKey(new KxPointKey(-1.0f, -1.0f, 160));  // recorded over
    const int steps = kxUndoStack->count();
    const qint64 before = kxUndoStack->memoryUsed();
    QVERIFY(before >= qint64(sizeof(KxPointKey)));
    qint64 afterFirstFrames = 0;
    {
        KxUndoStackHold hold;
        for (int tick = 0; tick < 500; ++tick) {
            // Ticks 0 to 249 key time 0 and ticks 250 to 499 key time 160, so the values that
            // remain are 249 and 499.
            const KxTime t = tick < 250 ? 0 : 160;
            control.x = float(tick);
            control.removeKeys(KxTimeRange(t, t));
            control.insertKeyAt(t);
            // Tick 251 is the second one on frame 160. By then both frames have been keyed, and
            // the 248 ticks that follow must not use more memory.
            if (tick == 251)
                afterFirstFrames = kxUndoStack->memoryUsed();
        }
        QCOMPARE(kxUndoStack->memoryUsed(), afterFirstFrames);
        hold.accept("Swaying");
    }
    QCOMPARE(kxUndoStack->count(), steps + 1);
    QCOMPARE(control.keyAt(0)->x, 249.0f);
    QCOMPARE(control.keyAt(160)->x, 499.0f);
    kxUndoStack->undo();
    // The undo goes back past the 500 changes at once: the key at 0 disappears and the one at 160
    // has its old place again.
    QCOMPARE(keyTimes(control), QList<KxTime>{160});
    QCOMPARE(control.keyAt(160)->x, -1.0f);
    kxUndoStack->redo();
    QCOMPARE(keyTimes(control), (QList<KxTime>{0, 160}));
    QCOMPARE(control.keyAt(0)->x, 249.0f);
    QCOMPARE(control.keyAt(160)->x, 499.0f);
}

void TestKxControlPoint::removeKeysIsInclusive()
{
    KxControlPoint control;
    // One time on each bound and one just outside each, so a bound that is off by one shows up in
    // either direction.
    for (KxTime t : {9, 10, 15, 20, 21})
        control.insertKey(new KxPointKey(0.0f, 0.0f, t));
    {
        KxUndoStackHold hold;
        control.removeKeys(KxTimeRange(10, 20));
        hold.accept(QStringLiteral("Remove"));
    }
    QCOMPARE(keyTimes(control), (QList<KxTime>{9, 21}));
    kxUndoStack->undo();
    QCOMPARE(keyTimes(control), (QList<KxTime>{9, 10, 15, 20, 21}));
}

void TestKxControlPoint::moveToTime_data()
{
    QTest::addColumn<KxTime>("t");
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");

    // Track: 0 -> (0, 0), 100 -> (10, 20); the point starts at (-1, -1).
    QTest::newRow("on a key") << KxTime(100) << 10.0f << 20.0f;
    QTest::newRow("half way") << KxTime(50) << 5.0f << 10.0f;
    QTest::newRow("quarter way") << KxTime(25) << 2.5f << 5.0f;
    QTest::newRow("after the last key") << KxTime(150) << -1.0f << -1.0f;
    // The two ends differ: before the first key the point goes to that key's place, after the last
    // key it stays where it was.
    QTest::newRow("before the first key") << KxTime(-160) << 0.0f << 0.0f;
}

void TestKxControlPoint::moveToTime()
{
    QFETCH(KxTime, t);
    QFETCH(float, x);
    QFETCH(float, y);

    KxControlPoint control;
    control.insertKey(new KxPointKey(0.0f, 0.0f, 0));
    control.insertKey(new KxPointKey(10.0f, 20.0f, 100));
    control.x = -1.0f;
    control.y = -1.0f;
    control.moveToTime(t);
    QCOMPARE(control.x, x);
    QCOMPARE(control.y, y);
}

void TestKxControlPoint::undoAfterControlPointIsGone()
{
    auto *control = new KxControlPoint;
    {
        KxUndoStackHold hold;
        // Insert, replace and remove at one time, so the step holds changes of both kinds for the
        // track that is about to go.
        control->insertKey(new KxPointKey(1.0f, 1.0f, 0));
        control->insertKey(new KxPointKey(2.0f, 2.0f, 0));
        control->removeKeyAt(0);
        hold.accept(QStringLiteral("Keys"));
    }
    // Has to be fetched while the control point lives. It can still be read after the delete and
    // then gives null.
    const KxControlPoint::Handle handle = control->getHandle();
    delete control;
    QVERIFY(!*handle);
    // The items still on the stack must not reach the deleted track.
    kxUndoStack->undo();
    kxUndoStack->redo();
    // Undo and redo still move through the step, although there is no track left to change.
    QCOMPARE(kxUndoStack->index(), 1);
}

QTEST_MAIN(TestKxControlPoint)
#include "tst_kxcontrolpoint.moc"
