/*
 * Tests float properties as tracks of keys over time, with a static value used while there are no
 * keys, together with the undo items their changes push. A change goes through the property, which
 * updates its keys and pushes to the shared kxUndoStack; the tests then compare keys, values and
 * step counts, often again after undo and redo. Because the scene time and the stack are global,
 * init resets both before each test. Nested edit brackets are covered too.
 */
#include "kxfloatproperty.h"
#include "kxnode.h"
#include "kxscene.h"
#include "kxundoitem.h"
#include "kxundostack.h"
#include "kxundostackhold.h"

#include <QSignalSpy>
#include <QtTest>

#include <map>
#include <memory>
#include <random>

// The typedef is needed because the comma in the template arguments would split the macro's
// argument in two. The metatype lets key lists be used as a test data column.
typedef QVector<QPair<int, float>> KeyList;
Q_DECLARE_METATYPE(KeyList)

namespace {
// Pairs hold time first and value second, whereas setValue takes the value first, hence the
// swapped order.
void setKeys(KxFloatProperty *p, const KeyList &keys)
{
    for (const auto &k : keys)
        p->setValue(k.second, k.first);
}
}

class TestKxProperty : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void keysStaySortedAndUnique();
    void newestKeyFollowsEveryChange();
    void interpolation_data();
    void interpolation();
    void currentValueFollowsSceneTime();
    void deleteKeysIsInclusive_data();
    void deleteKeysIsInclusive();
    void everyChangePushesOneItem_data();
    void everyChangePushesOneItem();
    void unchangedValuesPushNothing();
    void notFiniteValuesAreRefused();
    void itemsOfDeletedPropertyAreHarmless();
    void keyItemsAreSmall();
    void editBracketsNest();
    void nonAnimatablePropertyTakesStaticValue();
};

// Qt Test calls this before each test function and each data row, so counts of undo steps can
// start from zero.
void TestKxProperty::init()
{
    kxScene->clear();
    kxUndoStack->clear();
}

void TestKxProperty::keysStaySortedAndUnique()
{
    KxFloatProperty p(nullptr, "p", "P");
    // Six calls, but 480 occurs twice, so five keys remain: 0, 160, 320, 480, 960. That puts 320
    // at index 2, and 321 is not found since findKey wants an exact time.
    for (int t : {480, 0, 960, 160, 480, 320})
        p.setValue(float(t), t);
    QCOMPARE(p.getNumKeys(), 5);
    for (int i = 1; i < p.getNumKeys(); ++i)
        QVERIFY(p.getKeyTime(i - 1) < p.getKeyTime(i));
    QCOMPARE(p.findKey(320), 2);
    QCOMPARE(p.findKey(321), -1);
    p.setValue(7.0f, 480);
    QCOMPARE(p.getNumKeys(), 5);
    QCOMPARE(p.getKeyValue(p.findKey(480)), 7.0f);
}

// The property answers appends and re-keys from a copy of its newest key:
// every other change must leave that copy right, or the next key lands out
// of order or reads past the track.
void TestKxProperty::newestKeyFollowsEveryChange()
{
    KxFloatProperty p(nullptr, "p", "P");
    std::map<int, float> model;
    // Entry i holds the model as it was at undo index i + 1; index 0 stands for the empty track
    // and has no entry.
    std::vector<std::map<int, float>> steps;  // the model after each step
    // Compares the whole track with the model. std::map iterates in ascending time, so this also
    // checks that the keys are sorted.
    auto same = [&]() {
        if (p.getNumKeys() != int(model.size()))
            return false;
        int i = 0;
        for (const auto &key : model) {
            if (p.getKeyTime(i) != key.first || p.getKeyValue(i) != key.second)
                return false;
            ++i;
        }
        return true;
    };
    // A fixed seed makes each run repeat the same operations, so the op number printed on failure
    // can be reproduced.
    std::mt19937 random(24u);
    for (int op = 0; op < 3000; ++op) {
        // Only 40 times, 0 to 6240, and 7 values are possible, so operations often hit existing
        // keys and sometimes set the value already there.
        const int t = int(random() % 40) * 160;
        const float v = float(random() % 7);
        KxUndoStackHold hold;
        switch (random() % 6) {
        case 0:
        case 1:
            p.setValue(v, t);
            model[t] = v;
            break;
        // The range includes both ends, and so does the model: lower_bound(t) to upper_bound(end)
        // covers t <= time <= end.
        case 2: {  // the end of the track and beyond, as re-recording clears
            const int end = t + int(random() % 3) * 160;
            p.deleteKeys(KxTimeRange(t, end));
            model.erase(model.lower_bound(t), model.upper_bound(end));
            break;
        }
        case 3:
            // Removing the newest key makes the one before it the newest, or leaves the track
            // empty.
            if (!model.empty()) {
                p.removeKey(model.rbegin()->first);
                model.erase(std::prev(model.end()));
            }
            break;
        case 4:  // a step back, and now and then forth again
            // The hold opened for this round is closed, with nothing recorded in it, before the
            // stack is moved.
            hold.accept("op");
            if (kxUndoStack->canUndo()) {
                kxUndoStack->undo();
                if (random() % 2)
                    kxUndoStack->redo();
                // The index is the number of steps now applied: 3 means that steps[2] is the
                // expected track.
                const int index = kxUndoStack->index();
                model = index > 0 ? steps[size_t(index - 1)] : std::map<int, float>();
                QVERIFY2(same(), qPrintable(QString::number(op)));
            }
            // Skips the bookkeeping below, since moving along the stack records no new state.
            continue;
        default:  // appends and re-keys of the newest key
            if (!model.empty()) {
                // Adds 0 or 160 to the newest time, so the call either re-keys that key or appends
                // one right after it.
                const int last = model.rbegin()->first + int(random() % 2) * 160;
                p.setValue(v, last);
                model[last] = v;
            }
            break;
        }
        hold.accept("op");
        QVERIFY2(same(), qPrintable(QString::number(op)));
        // A step that changed something: the ones that could be redone are gone.
        const int index = kxUndoStack->index();
        // Entries past the index can be cut, because case 4 only ever redoes the step it has just
        // undone. If the operation changed nothing, the same model is simply written to its entry
        // again.
        if (index > 0) {
            steps.resize(size_t(index - 1));
            steps.push_back(model);
        }
    }
}

void TestKxProperty::interpolation_data()
{
    QTest::addColumn<KeyList>("keys");
    QTest::addColumn<int>("t");
    QTest::addColumn<float>("expected");
    const KeyList two{{100, 2.0f}, {300, 6.0f}};
    QTest::newRow("no keys: static") << KeyList() << 50 << 1.5f;
    QTest::newRow("before first") << two << -1000 << 2.0f;
    QTest::newRow("on first") << two << 100 << 2.0f;
    // Time 150 is 50 of the 200 between the keys, a quarter of the way: 2 + 0.25 * (6 - 2) = 3.
    // Outside the keys the nearest end value holds.
    QTest::newRow("quarter") << two << 150 << 3.0f;
    QTest::newRow("middle") << two << 200 << 4.0f;
    QTest::newRow("on last") << two << 300 << 6.0f;
    QTest::newRow("after last") << two << 99999 << 6.0f;
    QTest::newRow("single key") << KeyList{{160, -3.0f}} << 0 << -3.0f;
    // Time 240 is halfway from 160 to 320, where the value falls from 10 to 0, giving 5.
    // Interpolating over the wrong span would not.
    QTest::newRow("second span") << KeyList{{0, 0.0f}, {160, 10.0f}, {320, 0.0f}} << 240 << 5.0f;
}

void TestKxProperty::interpolation()
{
    QFETCH(KeyList, keys);
    QFETCH(int, t);
    QFETCH(float, expected);
    // The static value 1.5 is what the row without keys expects; the other rows must not let it
    // show through.
    KxFloatProperty p(nullptr, "p", "P", 1.5f);
    setKeys(&p, keys);
    QVERIFY(qAbs(p.getValue(t) - expected) <= 1e-6f);
}

void TestKxProperty::currentValueFollowsSceneTime()
{
    KxFloatProperty p(nullptr, "p", "P", 1.0f);
    kxScene->setTime(320);
    // Without keys the current value is the static one, and setting it keys
    // nothing.
    p.setValue(4.0f);
    QCOMPARE(p.getNumKeys(), 0);
    QCOMPARE(p.getStaticValue(), 4.0f);
    QCOMPARE(p.getValue(), 4.0f);

    // With keys, setting the current value keys the scene's time.
    p.setValue(10.0f, 0);
    // No time is given, so the key lands at the scene time, 320. With 10 at 0 and 2 at 320, time
    // 160 then reads 6, while the static value stays 4.
    p.setValue(2.0f);
    QCOMPARE(p.getNumKeys(), 2);
    QCOMPARE(p.getKeyTime(1), 320);
    QCOMPARE(p.getValue(), 2.0f);
    kxScene->setTime(160);
    QCOMPARE(p.getValue(), 6.0f);
    QCOMPARE(p.getStaticValue(), 4.0f);
}

void TestKxProperty::deleteKeysIsInclusive_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QVector<int>>("left");
    QTest::newRow("both ends on keys") << 160 << 480 << QVector<int>{0, 640};
    QTest::newRow("single key") << 320 << 320 << QVector<int>{0, 160, 480, 640};
    QTest::newRow("between keys") << 161 << 319 << QVector<int>{0, 160, 320, 480, 640};
    QTest::newRow("everything") << -100000 << 100000 << QVector<int>{};
    // A range whose start lies after its end removes nothing; the ends are not swapped.
    QTest::newRow("reversed range") << 480 << 160 << QVector<int>{0, 160, 320, 480, 640};
    QTest::newRow("past the last key") << 641 << 9000 << QVector<int>{0, 160, 320, 480, 640};
    QTest::newRow("before the first key") << -900 << -1 << QVector<int>{0, 160, 320, 480, 640};
    QTest::newRow("from the last key on") << 640 << 9000 << QVector<int>{0, 160, 320, 480};
    QTest::newRow("up to the first key") << -900 << 0 << QVector<int>{160, 320, 480, 640};
}

void TestKxProperty::deleteKeysIsInclusive()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QVector<int>, left);
    KxFloatProperty p(nullptr, "p", "P");
    // Five keys at 0, 160, 320, 480 and 640, each with its time as value. The comparisons with 5
    // below rely on this number.
    for (int t = 0; t <= 640; t += 160)
        p.setValue(float(t), t);
    const int steps = kxUndoStack->count();
    p.deleteKeys(KxTimeRange(start, end));
    QVector<int> times;
    for (const auto &k : p.keys())
        times.append(k.time);
    QCOMPARE(times, left);
    // Removing something is one undo step; removing nothing is none.
    QCOMPARE(kxUndoStack->count(), steps + (left.size() < 5 ? 1 : 0));
    // Undo has to bring back values as well as times, which is why the key at 320 is read again.
    if (left.size() < 5) {
        kxUndoStack->undo();
        QCOMPARE(p.getNumKeys(), 5);
        QCOMPARE(p.getValue(320), 320.0f);
        kxUndoStack->redo();
        QCOMPARE(p.getNumKeys(), left.size());
    }
}

void TestKxProperty::everyChangePushesOneItem_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("static value") << 0;
    QTest::newRow("new key") << 1;
    QTest::newRow("replaced key") << 2;
    QTest::newRow("removed key") << 3;
    QTest::newRow("deleted keys") << 4;
}

void TestKxProperty::everyChangePushesOneItem()
{
    QFETCH(int, change);
    KxFloatProperty p(nullptr, "p", "Weight", 1.0f);
    {
        // Pushing off while the fixture is made.
        kxUndoStack->setEnabled(false);
        p.setValue(3.0f, 160);
        kxUndoStack->setEnabled(true);
    }
    QCOMPARE(kxUndoStack->count(), 0);
    // Flattens the property into one list, the static value first and then time and value for each
    // key. The fixture gives {1, 160, 3}, so one comparison covers everything a change can touch.
    auto valueState = [&p]() {
        QVector<float> s{p.getStaticValue()};
        for (const auto &k : p.keys())
            s << float(k.time) << k.value;
        return s;
    };
    const QVector<float> before = valueState();
    QSignalSpy changed(&p, &KxProperty::valueChanged);
    switch (change) {
    case 0: p.setStaticValue(2.0f); break;
    case 1: p.setValue(5.0f, 320); break;
    case 2: p.setValue(5.0f, 160); break;
    case 3: p.removeKey(160); break;
    // The range covers the only key, so this ends in the same state as removing the key at 160.
    case 4: p.deleteKeys(KxTimeRange(0, 4800)); break;
    }
    const QVector<float> after = valueState();
    QVERIFY(after != before);
    // A replaced key changes in place: one signal, like every other change.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(kxUndoStack->count(), 1);
    // The caption is made from the label "Weight", not from the name "p".
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Change Weight"));
    kxUndoStack->undo();
    QCOMPARE(valueState(), before);
    kxUndoStack->redo();
    QCOMPARE(valueState(), after);
}

void TestKxProperty::unchangedValuesPushNothing()
{
    KxFloatProperty p(nullptr, "p", "P", 1.0f);
    p.setValue(2.0f, 160);
    const int steps = kxUndoStack->count();
    // None of the four calls alters anything: the same static value, the same key value, a time
    // without a key, and a range that starts just after the key at 160.
    p.setStaticValue(1.0f);
    p.setValue(2.0f, 160);
    p.removeKey(320);
    p.deleteKeys(KxTimeRange(161, 4800));
    QCOMPARE(kxUndoStack->count(), steps);
}

void TestKxProperty::notFiniteValuesAreRefused()
{
    KxFloatProperty p(nullptr, "p", "P", 1.0f);
    // Each call expects exactly one warning and fails the test if it does not come, so it is
    // repeated for the second refusal.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not finite"));
    p.setValue(qQNaN(), 160);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not finite"));
    p.setStaticValue(qInf());
    QCOMPARE(p.getNumKeys(), 0);
    QCOMPARE(p.getStaticValue(), 1.0f);
}

void TestKxProperty::itemsOfDeletedPropertyAreHarmless()
{
    auto *node = new KxNode("n");
    node->getXPosControl()->setValue(1.0f, 0);
    node->getXPosControl()->setValue(2.0f, 160);
    node->getYPosControl()->setStaticValue(5.0f);
    node->clearTransformData(KxTimeRange(0, 160));
    // Two keys and a static value make three steps, and clearing the transform adds a single one.
    QCOMPARE(kxUndoStack->count(), 4);
    delete node;
    kxUndoStack->undo();
    kxUndoStack->undo();
    kxUndoStack->undo();
    kxUndoStack->redo();
    // Four steps, less three undone, plus one redone, leaves index 2: the stack keeps moving
    // although the node its items refer to is gone.
    QCOMPARE(kxUndoStack->index(), 2);
}

void TestKxProperty::keyItemsAreSmall()
{
    KxFloatProperty p(nullptr, "p", "P");
    KxUndoStackHold hold;
    const qint64 before = kxUndoStack->memoryUsed();
    for (int i = 0; i < 1000; ++i)
        p.setValue(float(i), i * 160);
    // Measured while the hold is still open, so items waiting in it must be counted. An average of
    // zero would mean they are not.
    const qint64 perItem = (kxUndoStack->memoryUsed() - before) / 1000;
    QVERIFY2(perItem > 0 && perItem <= 64, qPrintable(QString::number(perItem)));
    hold.accept("Burst");
}

void TestKxProperty::editBracketsNest()
{
    KxFloatProperty p(nullptr, "p", "P");
    KxNode node("n");
    QSignalSpy propertyEdited(&p, &KxProperty::edited);
    QSignalSpy nodeEdited(&node, &KxNode::edited);
    p.beginEdit();
    p.beginEdit();
    node.beginEdit();
    QVERIFY(p.isEditing());
    // The property was opened twice, so this first finish leaves it open and edited is not emitted
    // yet. The node keeps a nesting of its own.
    p.finishEdit();
    QCOMPARE(propertyEdited.count(), 0);
    p.finishEdit();
    node.finishEdit();
    QCOMPARE(propertyEdited.count(), 1);
    QCOMPARE(nodeEdited.count(), 1);
    QVERIFY(!p.isEditing());
    // A finish without a begin is ignored.
    p.finishEdit();
    node.finishEdit();
    QCOMPARE(propertyEdited.count(), 1);
    QCOMPARE(nodeEdited.count(), 1);
    // Had the stray finish pushed the nesting below zero, this begin would only bring it back to
    // zero and isEditing would be false.
    p.beginEdit();
    QVERIFY(p.isEditing());
}

void TestKxProperty::nonAnimatablePropertyTakesStaticValue()
{
    KxFloatProperty p(nullptr, "p", "P");
    p.setCanAnimate(false);
    // The time 480 is ignored: the value becomes the static one, so it reads the same at time 0.
    p.setValue(0.5f, 480);
    QCOMPARE(p.getNumKeys(), 0);
    QCOMPARE(p.getValue(0), 0.5f);
}

QTEST_GUILESS_MAIN(TestKxProperty)
#include "tst_kxproperty.moc"
