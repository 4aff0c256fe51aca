/*
 * Checks how changes to properties become steps on the global kxUndoStack and how those steps
 * replay. A KxUndoStackHold collects the changes made during its life into one step, beginGroup()
 * and endGroup() join separate pushes, and a change made outside both is a step of its own. Real
 * KxFloatProperty edits show that values and keys come back, while ProbeItem logs the replay order
 * and tries to push in the middle of it. The stack outlives each test, so init() empties and
 * enables it first.
 */
#include "kxfloatproperty.h"
#include "kxnode.h"
#include "kxscene.h"
#include "kxundoitem.h"
#include "kxundostack.h"
#include "kxundostackhold.h"

#include <QSignalSpy>
#include <algorithm>
#include <memory>
#include <QtTest>

namespace {

// Records replays and tries to push while replaying.
class ProbeItem : public KxUndoItem
{
public:
    // The log must live for as long as the item can be replayed, and the flag, if one is given,
    // for as long as the item exists.
    ProbeItem(QStringList *log, const QString &name, bool *deleted = nullptr)
        : m_log(log), m_name(name), m_deleted(deleted) {}
    ~ProbeItem() override
    {
        // Touches the flag and not the log, because items still on the stack at the end of a test
        // are destroyed later, when that test's local log is gone.
        if (m_deleted)
            *m_deleted = true;
    }
    void undo() override { replay(QStringLiteral("undo ")); }
    void redo() override { replay(QStringLiteral("redo ")); }
    QString caption() const override { return m_name; }

private:
    void replay(const QString &what)
    {
        // The suffix appears if the stack would accept items during a replay; the expected logs
        // without it therefore check canPushItems() too.
        m_log->append(what + m_name + (kxUndoStack->canPushItems() ? " pushable" : ""));
        // Goes ahead without asking canPushItems(), so the stack itself has to keep the nested
        // item out of the history. An accepted one would change the step count or cut off the redo
        // steps.
        kxUndoStack->push(new ProbeItem(m_log, "nested"));
    }
    QStringList *m_log;
    QString m_name;
    bool *m_deleted;
};

}

// Qt Test calls init() before every test function and data row; a slot ending in _data supplies
// the rows for its namesake.
class TestKxUndoStack : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void holdGroupsBurstIntoOneStep();
    void undoRedoRestoresValuesAndKeys();
    void replayPushesNothing();
    void holdDroppedWithoutAcceptKeepsChanges();
    void nestedHoldsMakeOneStep_data();
    void nestedHoldsMakeOneStep();
    void olderHoldClosesItsOwnGroup();
    void emptyHoldMakesNoStep();
    void pushAfterUndoDropsRedo();
    void cleanState();
    void undoRefusedWhileHolding();
    void replayedOnlyAfterUndoAndRedo();
    void disabledStackDeletesPushedItems();
    void rekeyingOneFrameInAHoldFolds();
    void recordedRunIsOneItem();
    void groupMakesOneStep_data();
    void groupMakesOneStep();
    void groupAfterUndoStartsAfresh();
    void inputEventIsOneStep();
    void openRunEndsWithItsHold_data();
    void openRunEndsWithItsHold();
};

void TestKxUndoStack::init()
{
    kxScene->clear();
    kxUndoStack->clear();
    // A check that fails returns from its test at once, so disabledStackDeletesPushedItems() could
    // leave the stack disabled for the tests after it.
    kxUndoStack->setEnabled(true);
}

void TestKxUndoStack::holdGroupsBurstIntoOneStep()
{
    KxNode node("n");
    {
        KxUndoStackHold hold;
        for (int f = 0; f < 30; ++f) {
            node.getXPosControl()->setValue(float(f), f * 160);
            node.getYRotControl()->setValue(float(-f), f * 160);
        }
        QVERIFY(kxUndoStack->isHolding());
        // While the hold is open its changes are not a step yet; the sixty of them become one when
        // it is accepted.
        QCOMPARE(kxUndoStack->count(), 0);
        hold.accept("Swaying");
    }
    QCOMPARE(kxUndoStack->count(), 1);
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Swaying"));
    kxUndoStack->undo();
    QCOMPARE(node.getXPosControl()->getNumKeys(), 0);
    QCOMPARE(node.getYRotControl()->getNumKeys(), 0);
    QCOMPARE(kxUndoStack->redoCaption(), QStringLiteral("Swaying"));
    kxUndoStack->redo();
    QCOMPARE(node.getXPosControl()->getNumKeys(), 30);
    // The last frame is f = 29, keyed at 29 * 160 = 4640 with the value -29.
    QCOMPARE(node.getYRotControl()->getValue(29 * 160), -29.0f);
}

void TestKxUndoStack::undoRedoRestoresValuesAndKeys()
{
    // A property without an owner records its changes all the same. The last argument is the
    // static value that undoing step 1 must bring back.
    KxFloatProperty p(nullptr, "p", "P", 1.0f);
    p.setStaticValue(2.0f);            // step 1
    p.setValue(10.0f, 0);              // step 2
    p.setValue(20.0f, 160);            // step 3
    p.setValue(15.0f, 160);            // step 4: replaces
    p.deleteKeys(KxTimeRange(0, 0));   // step 5
    QCOMPARE(kxUndoStack->count(), 5);

    // Takes back step 5, so the deleted key at 0 returns with its value of 10 beside the one at
    // 160.
    kxUndoStack->undo();
    QCOMPARE(p.getNumKeys(), 2);
    QCOMPARE(p.getValue(0), 10.0f);
    // Step 4 replaced a key rather than adding one, so its undo restores the old 20 and not a gap.
    kxUndoStack->undo();
    QCOMPARE(p.getValue(160), 20.0f);
    kxUndoStack->undo();
    QCOMPARE(p.getNumKeys(), 1);
    kxUndoStack->undo();
    kxUndoStack->undo();
    QCOMPARE(p.getNumKeys(), 0);
    QCOMPARE(p.getStaticValue(), 1.0f);
    QVERIFY(!kxUndoStack->canUndo());

    for (int i = 0; i < 5; ++i)
        kxUndoStack->redo();
    QVERIFY(!kxUndoStack->canRedo());
    QCOMPARE(p.getStaticValue(), 2.0f);
    QCOMPARE(p.getNumKeys(), 1);
    // Redoing step 5 removes the key at 0 again, which moves the one at 160 to index 0 with the
    // replaced value 15.
    QCOMPARE(p.getKeyTime(0), 160);
    QCOMPARE(p.getKeyValue(0), 15.0f);
}

void TestKxUndoStack::replayPushesNothing()
{
    QStringList log;
    {
        KxUndoStackHold hold;
        kxUndoStack->push(new ProbeItem(&log, "a"));
        kxUndoStack->push(new ProbeItem(&log, "b"));
        hold.accept("Two");
    }
    kxUndoStack->undo();
    kxUndoStack->redo();
    // Items inside a step are undone last to first and redone first to last, so every change is
    // reverted from the state it left behind.
    QCOMPARE(log, QStringList({"undo b", "undo a", "redo a", "redo b"}));
    QCOMPARE(kxUndoStack->count(), 1);
    QVERIFY(kxUndoStack->canPushItems());

    // A property changed by a replayed item pushes nothing either.
    KxFloatProperty p(nullptr, "p", "P");
    p.setValue(1.0f, 0);
    QCOMPARE(kxUndoStack->count(), 2);
    kxUndoStack->undo();
    QCOMPARE(kxUndoStack->count(), 2);
    // An undo moves the position in the history and keeps the step for redo: the count stays 2
    // while the index drops to 1.
    QCOMPARE(kxUndoStack->index(), 1);
}

void TestKxUndoStack::holdDroppedWithoutAcceptKeepsChanges()
{
    KxFloatProperty p(nullptr, "p", "P");
    {
        KxUndoStackHold hold;
        p.setValue(1.0f, 0);
        p.setValue(2.0f, 160);
    }
    QCOMPARE(p.getNumKeys(), 2);
    QCOMPARE(kxUndoStack->count(), 1);
    // A hold that goes out of scope without accept() still closes its step, under a default
    // caption. Dropping it is not a rollback.
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Edit"));
    kxUndoStack->undo();
    QCOMPARE(p.getNumKeys(), 0);
}

void TestKxUndoStack::nestedHoldsMakeOneStep_data()
{
    QTest::addColumn<bool>("acceptInner");
    QTest::newRow("inner accepted") << true;
    QTest::newRow("inner dropped") << false;
}

void TestKxUndoStack::nestedHoldsMakeOneStep()
{
    QFETCH(bool, acceptInner);
    KxFloatProperty p(nullptr, "p", "P");
    {
        KxUndoStackHold outer;
        p.setValue(1.0f, 0);
        {
            KxUndoStackHold inner;
            p.setValue(2.0f, 160);
            if (acceptInner)
                inner.accept("Inner");
        }
        p.setValue(3.0f, 320);
        outer.accept("Outer");
    }
    QCOMPARE(kxUndoStack->count(), 1);
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Outer"));
    kxUndoStack->undo();
    QCOMPARE(p.getNumKeys(), 0);
}

// Two edits that overlap without nesting (one layer's fill closing during
// another's drag) stay two steps.
void TestKxUndoStack::olderHoldClosesItsOwnGroup()
{
    KxFloatProperty p(nullptr, "p", "P");
    // Held by pointer so that it can end before the newer hold. Two plain locals would be
    // destroyed in reverse order and could only nest.
    auto older = std::make_unique<KxUndoStackHold>();
    p.setValue(1.0f, 0);
    KxUndoStackHold newer;
    p.setValue(2.0f, 160);
    older->accept("Older");
    older.reset();
    // Closing the older hold must leave the newer one open and take only the key at 0, which was
    // set before the newer hold began.
    QVERIFY(kxUndoStack->isHolding());
    QCOMPARE(kxUndoStack->count(), 1);
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Older"));
    p.setValue(3.0f, 160);  // still the newer hold's, and folds there
    p.setValue(4.0f, 320);
    newer.accept("Newer");

    QCOMPARE(kxUndoStack->count(), 2);
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Newer"));
    kxUndoStack->undo();
    // Undoing "Newer" removes the keys at 160 and 320 and leaves the older hold's key at 0.
    QCOMPARE(p.getNumKeys(), 1);
    QCOMPARE(p.getValue(0), 1.0f);
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Older"));
    kxUndoStack->undo();
    QCOMPARE(p.getNumKeys(), 0);
    kxUndoStack->redo();
    kxUndoStack->redo();
    // The key at 160 was set to 2 and then 3 within the newer hold; redo brings back the final
    // value.
    QCOMPARE(p.getValue(160), 3.0f);
    QCOMPARE(p.getValue(320), 4.0f);
}

void TestKxUndoStack::emptyHoldMakesNoStep()
{
    QSignalSpy changed(kxUndoStack, &KxUndoStack::changed);
    {
        KxUndoStackHold hold;
        hold.accept("Nothing");
        // accept() closes the hold at once, before the end of the scope, so the destructor then
        // meets a hold that is already closed.
        QVERIFY(!hold.isOpen());
    }
    QCOMPARE(kxUndoStack->count(), 0);
    QVERIFY(!kxUndoStack->isHolding());
    // With nothing recorded, opening and closing the hold stays invisible to listeners as well.
    QCOMPARE(changed.count(), 0);
}

void TestKxUndoStack::pushAfterUndoDropsRedo()
{
    KxFloatProperty p(nullptr, "p", "P");
    p.setValue(1.0f, 0);
    p.setValue(2.0f, 160);
    kxUndoStack->undo();
    QVERIFY(kxUndoStack->canRedo());
    p.setValue(3.0f, 320);
    QVERIFY(!kxUndoStack->canRedo());
    // The undone key at 160 is discarded by the new change, leaving the steps for the keys at 0
    // and 320.
    QCOMPARE(kxUndoStack->count(), 2);
    kxUndoStack->undo();
    kxUndoStack->undo();
    QCOMPARE(p.getNumKeys(), 0);
}

void TestKxUndoStack::cleanState()
{
    KxFloatProperty p(nullptr, "p", "P");
    QSignalSpy clean(kxUndoStack, &KxUndoStack::cleanChanged);
    QVERIFY(kxUndoStack->isClean());
    p.setValue(1.0f, 0);
    QVERIFY(!kxUndoStack->isClean());
    kxUndoStack->setClean();
    QVERIFY(kxUndoStack->isClean());
    kxUndoStack->undo();
    // The clean mark belongs to a position in the history: undo moves away from it and redo
    // returns to it.
    QVERIFY(!kxUndoStack->isClean());
    kxUndoStack->redo();
    QVERIFY(kxUndoStack->isClean());
    {
        KxUndoStackHold hold;
        p.setValue(2.0f, 160);
        // A change counts as unsaved while its hold is still open, not just once the step is
        // finished.
        QVERIFY(!kxUndoStack->isClean());
    }
    QVERIFY(!kxUndoStack->isClean());
    // The five flips are the first key, setClean(), undo, redo and the change inside the hold.
    // Closing the hold adds none, because the state was already unsaved.
    QCOMPARE(clean.count(), 5);
    QCOMPARE(clean.last().at(0).toBool(), false);
}

void TestKxUndoStack::undoRefusedWhileHolding()
{
    KxFloatProperty p(nullptr, "p", "P");
    p.setValue(1.0f, 0);
    KxUndoStackHold hold;
    p.setValue(2.0f, 160);
    // There is an earlier step to undo, but an open hold blocks it, since its own changes came
    // later and are not a finished step.
    QVERIFY(!kxUndoStack->canUndo());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("hold is open"));
    kxUndoStack->undo();
    // The refused undo prints a warning and changes nothing, so both keys are still there and the
    // hold can be accepted as usual.
    QCOMPARE(p.getNumKeys(), 2);
    hold.accept("Two");
    QCOMPARE(kxUndoStack->count(), 2);
}

// Listeners that must catch up with replayed values hear of undo and redo
// only, after the step has gone through.
void TestKxUndoStack::replayedOnlyAfterUndoAndRedo()
{
    KxFloatProperty p(nullptr, "p", "P");
    QSignalSpy replayed(kxUndoStack, &KxUndoStack::replayed);
    QList<float> seen;
    // Reads the property at the moment of the signal. Seeing 1 after the undo and 2 after the redo
    // proves that the replay had finished by then.
    connect(kxUndoStack, &KxUndoStack::replayed, this, [&] { seen << p.getValue(0); });
    p.setValue(1.0f, 0);
    p.setValue(2.0f, 0);
    QCOMPARE(replayed.count(), 0);
    kxUndoStack->undo();
    kxUndoStack->redo();
    QCOMPARE(seen, QList<float>({1.0f, 2.0f}));
    kxUndoStack->redo();  // nothing left to redo
    {
        KxUndoStackHold hold;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("hold is open"));
        kxUndoStack->undo();
    }
    // Just the two replays that took place count; the redo with nothing left and the undo refused
    // by the hold send no signal.
    QCOMPARE(replayed.count(), 2);
    // The lambda captures locals by reference, while the stack and the test object both outlive
    // this function. Left connected, it would read dead variables at the next undo.
    disconnect(kxUndoStack, &KxUndoStack::replayed, this, nullptr);
}

void TestKxUndoStack::disabledStackDeletesPushedItems()
{
    QStringList log;
    kxUndoStack->setEnabled(false);
    QVERIFY(!kxUndoStack->canPushItems());
    bool deleted = false;
    // push() takes the item over even when it cannot use it, so the caller must not touch or
    // delete it afterwards.
    kxUndoStack->push(new ProbeItem(&log, "x", &deleted));
    QVERIFY(deleted);
    kxUndoStack->setEnabled(true);
    QCOMPARE(kxUndoStack->count(), 0);
}

// A recording over existing animation: new keys, replaced keys, cleared
// ranges and keys set again, all one item of the property that undoes to
// the keys before and redoes to the keys after, at a few bytes a key.
void TestKxUndoStack::recordedRunIsOneItem()
{
    KxFloatProperty p(nullptr, "p", "P");
    // Gives four steps of their own. The negative values cannot be mistaken for those the
    // recording writes.
    for (KxTime t : {160, 480, 800, 5000})
        p.setValue(float(-t), t);
    const std::vector<KxFloatProperty::Key> before = p.keys();
    const qint64 memoryBefore = kxUndoStack->memoryUsed();
    std::vector<KxFloatProperty::Key> after;
    {
        KxUndoStackHold hold;
        for (int frame = 0; frame < 1000; ++frame) {
            const KxTime t = frame * 160;
            // Every third frame clears the two before it: frame 3 at t = 480 deletes 160 to 479,
            // the keys of frames 1 and 2. Frames 0, 3 and so on up to 999 remain, and at frame 0
            // the range holds no keys.
            if (frame % 3 == 0)
                p.deleteKeys(KxTimeRange(t - 320, t - 1));  // frames skipped
            p.setValue(float(frame), t);
            p.setValue(float(frame) + 0.5f, t);              // the same frame again
        }
        // Catches the key of frame 27 at 4320. The next line takes the first key, at time 0, so
        // 332 of the 334 remaining keys are left.
        p.deleteKeys(KxTimeRange(4000, 4500));
        p.removeKey(0);
        after = p.keys();
        // Measured before the hold is accepted and averaged over the 1000 frames, though each
        // frame sets its key twice and many are cleared again.
        const qint64 perKey = (kxUndoStack->memoryUsed() - memoryBefore) / 1000;
        QVERIFY2(perKey <= 16, qPrintable(QString::number(perKey)));
        hold.accept("Swaying");
    }
    // Four steps for the original keys and one for the whole recording.
    QCOMPARE(kxUndoStack->count(), 5);
    auto same = [](const std::vector<KxFloatProperty::Key> &a, const std::vector<KxFloatProperty::Key> &b) {
        // This form of std::equal takes both ends of both lists, so lists of different lengths
        // count as different instead of being read past the end.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const KxFloatProperty::Key &x, const KxFloatProperty::Key &y) {
                              return x.time == y.time && x.value == y.value;
                          });
    };
    kxUndoStack->undo();
    QVERIFY(same(p.keys(), before));
    kxUndoStack->redo();
    QVERIFY(same(p.keys(), after));
    // Guards against two empty lists matching by accident. The key at 800 existed before the
    // recording; frame 5 replaced it and frame 6 cleared it.
    QVERIFY(!p.keys().empty() && p.findKey(0) < 0 && p.findKey(800) < 0);
}

// A drag re-keys the same frame on every tick, often clearing it first; the
// history must grow with the frames touched, not with the ticks.
void TestKxUndoStack::rekeyingOneFrameInAHoldFolds()
{
    KxNode node("n");
    KxFloatProperty *x = node.getXPosControl();
    KxFloatProperty *y = node.getYPosControl();
    x->setValue(7.0f, 160);  // existing animation the drag records over
    QCOMPARE(kxUndoStack->count(), 1);
    // Taken after the existing key was recorded, so the difference below is due to the hold alone.
    const qint64 before = kxUndoStack->memoryUsed();
    {
        KxUndoStackHold hold;
        for (int tick = 0; tick < 200; ++tick) {
            // Clearing before setting is the hard case: the delete and the set must fold into the
            // same item, which still has to remember the 7 from before the drag.
            x->deleteKeys(KxTimeRange(160, 160));
            x->setValue(float(tick), 160);
            y->setValue(float(-tick), 160);
        }
        const qint64 perTickGrowth = kxUndoStack->memoryUsed() - before;
        // One item per property, however many ticks.
        QVERIFY2(perTickGrowth < 2 * 144, qPrintable(QString::number(perTickGrowth)));
        x->setValue(1.0f, 320);  // the next frame is a change of its own
        hold.accept("Swaying");
    }
    QCOMPARE(x->getNumKeys(), 2);
    kxUndoStack->undo();
    QCOMPARE(x->getNumKeys(), 1);
    // The undo goes back to the value before the hold, not to that of the previous tick.
    QCOMPARE(x->getValue(160), 7.0f);
    QCOMPARE(y->getNumKeys(), 0);
    kxUndoStack->redo();
    // Of the 200 ticks only the last one's value is replayed, 199 for x and -199 for y.
    QCOMPARE(x->getValue(160), 199.0f);
    QCOMPARE(x->getValue(320), 1.0f);
    QCOMPARE(y->getValue(160), -199.0f);

    // Outside a hold every change stays a step of its own.
    x->setValue(2.0f, 160);
    x->setValue(3.0f, 160);
    // Both changes hit the same frame, yet one undo goes from 3 back to 2. The count is compared
    // because an undo does not remove the step.
    const int steps = kxUndoStack->count();
    kxUndoStack->undo();
    QCOMPARE(x->getValue(160), 2.0f);
    QCOMPARE(kxUndoStack->count(), steps);
}

void TestKxUndoStack::groupMakesOneStep_data()
{
    // The script: "(" opens a group, "(Name" a named one, ")" closes,
    // "h" pushes inside a hold accepted as "Held", any other word pushes it.
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("captions");  // the steps, oldest first
    QTest::newRow("no group: one step each") << QStringList{"a", "b"} << QStringList{"a", "b"};
    QTest::newRow("unnamed: the first item's caption") << QStringList{"(", "a", "b", "c", ")"} << QStringList{"a"};
    QTest::newRow("named") << QStringList{"(Apply Pose", "a", "b", ")"} << QStringList{"Apply Pose"};
    // The step is named when its first item arrives. At "a" the innermost open group is "Toggle
    // Enabled"; "b" joins later and cannot rename the step.
    QTest::newRow("the innermost name at the first item")
        << QStringList{"(", "(Toggle Enabled", "a", ")", "b", ")"} << QStringList{"Toggle Enabled"};
    QTest::newRow("nested: still one step") << QStringList{"(Outer", "a", "(Inner", "b", ")", "c", ")"}
                                            << QStringList{"Outer"};
    QTest::newRow("two groups, two steps") << QStringList{"(", "a", ")", "(", "b", ")"} << QStringList{"a", "b"};
    // The hold splits the group: what came before it, the hold itself and what follows end up as
    // three steps.
    QTest::newRow("a hold keeps its own step") << QStringList{"(", "a", "h", "b", ")"}
                                               << QStringList{"a", "Held", "b"};
    // The group closes with nothing in it, so its name is lost and the later "a" is an ordinary
    // step.
    QTest::newRow("empty group: no step") << QStringList{"(Nothing", ")", "a"} << QStringList{"a"};
}

void TestKxUndoStack::groupMakesOneStep()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, captions);
    QStringList log;
    int pushed = 0;
    for (const QString &word : script) {
        if (word.startsWith(QLatin1Char('('))) {
            // mid(1) strips the bracket, so a bare "(" passes an empty name and opens an unnamed
            // group.
            kxUndoStack->beginGroup(word.mid(1));
        } else if (word == QLatin1String(")")) {
            kxUndoStack->endGroup();
        } else if (word == QLatin1String("h")) {
            KxUndoStackHold hold;
            kxUndoStack->push(new ProbeItem(&log, "h"));
            hold.accept("Held");
            ++pushed;
        } else {
            kxUndoStack->push(new ProbeItem(&log, word));
            ++pushed;
        }
    }
    QVERIFY(!kxUndoStack->isGrouping());
    QStringList steps;
    // Reads the history by undoing it. The newest step comes first, hence prepend() to match the
    // oldest-first order of the captions.
    while (kxUndoStack->canUndo()) {
        steps.prepend(kxUndoStack->undoCaption());
        kxUndoStack->undo();
    }
    QCOMPARE(steps, captions);
    // Each undone item logs one line, so a lost item or one undone twice would show up here even
    // if the captions were right.
    QCOMPARE(log.size(), pushed);  // every item was undone
}

void TestKxUndoStack::groupAfterUndoStartsAfresh()
{
    KxNode node("n");
    kxUndoStack->beginGroup(QStringLiteral("Edit"));
    node.getXPosControl()->setValue(1.0f);
    node.getYPosControl()->setValue(2.0f);
    // Marks the joined x and y step as saved while the group is still open.
    kxUndoStack->setClean();
    // Undo inside the group (Ctrl+Z in the same event) closes its step.
    kxUndoStack->undo();
    QCOMPARE(node.getXPosControl()->getValue(), 0.0f);
    node.getZPosControl()->setValue(3.0f);
    kxUndoStack->endGroup();
    // The change after the undo starts a new step although the group is still open, and replaces
    // the undone one.
    QCOMPARE(kxUndoStack->count(), 1);
    QCOMPARE(node.getYPosControl()->getValue(), 0.0f);  // the redone step was dropped
    // The history is one step long again, as it was when marked, but the saved step was discarded,
    // so its position must not pass for clean.
    QVERIFY(!kxUndoStack->isClean());

    // A change joining a saved step leaves it unsaved.
    kxUndoStack->clear();
    kxUndoStack->beginGroup();
    node.getXPosControl()->setValue(4.0f);
    kxUndoStack->setClean();
    // Joins the step that was just marked as saved. The count does not move, so the clean state
    // cannot rest on the position alone.
    node.getXPosControl()->setValue(5.0f);
    kxUndoStack->endGroup();
    QCOMPARE(kxUndoStack->count(), 1);
    QVERIFY(!kxUndoStack->isClean());
}

namespace {
// Changes two values for each key it is sent.
class Changer : public QObject
{
public:
    // Must be set before an event arrives, as the handler uses it unchecked. The node is not
    // owned.
    KxNode *node = nullptr;
    bool event(QEvent *e) override
    {
        // Both event types make the same two changes, so a different number of steps can come only
        // from how the application delivers them.
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::User)
            return QObject::event(e);
        node->getXPosControl()->setValue(node->getXPosControl()->getValue() + 1.0f);
        node->getYPosControl()->setValue(node->getYPosControl()->getValue() + 1.0f);
        return true;
    }
};
}

// Delivered the way the application delivers it, one input event changes
// as much as it likes in one step; other events are not grouped.
void TestKxUndoStack::inputEventIsOneStep()
{
    KxNode node("n");
    Changer changer;
    changer.node = &node;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QVERIFY(QCoreApplication::sendEvent(&changer, &key));
    // Two values changed by one key press make one step, and the group is closed again by the time
    // sendEvent() returns.
    QCOMPARE(kxUndoStack->count(), 1);
    QVERIFY(!kxUndoStack->isGrouping());
    // A posted event belongs to Qt's queue and has to be on the heap, whereas sendEvent() above
    // leaves its event with the caller.
    QCoreApplication::postEvent(&changer, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier));
    QCoreApplication::sendPostedEvents(&changer);
    QCOMPARE(kxUndoStack->count(), 2);
    QEvent other(QEvent::User);
    QCoreApplication::sendEvent(&changer, &other);
    // The user event is not grouped, so its two changes add two steps to the two from the keys.
    QCOMPARE(kxUndoStack->count(), 4);
    kxUndoStack->undo();
    kxUndoStack->undo();
    kxUndoStack->undo();
    // The three undos take back both steps of the user event and the single one of the second key,
    // leaving the effect of the first key.
    QCOMPARE(node.getXPosControl()->getValue(), 1.0f);
    QCOMPARE(node.getYPosControl()->getValue(), 1.0f);
}

void TestKxUndoStack::openRunEndsWithItsHold_data()
{
    // The number selects a case in the test's switch; 0 matches none and leaves the run
    // undisturbed.
    QTest::addColumn<int>("interruption");
    // keys left after undoing the last step, then after undoing all
    QTest::addColumn<QVector<int>>("afterUndo");
    QTest::addColumn<QVector<int>>("afterUndoAll");
    QTest::newRow("nothing") << 0 << QVector<int>{} << QVector<int>{};
    // the first key's change is gone with the history; the second's stays
    QTest::newRow("history cleared") << 1 << QVector<int>{160} << QVector<int>{160};
    // The nested hold's key at 240 belongs to the outer step, so one undo removes all three keys.
    QTest::newRow("nested hold opened and closed") << 2 << QVector<int>{} << QVector<int>{};
    QTest::newRow("static value between") << 3 << QVector<int>{} << QVector<int>{};
    // The one row with two steps: the first undo leaves the key at 160, the second removes it too.
    QTest::newRow("hold accepted, a new one opened") << 4 << QVector<int>{160} << QVector<int>{};
}

// A property keeps its run of the open hold between changes; whatever else
// happens to the history in between, its later keys land in a live item of
// the right hold and undo as such.
void TestKxUndoStack::openRunEndsWithItsHold()
{
    QFETCH(int, interruption);
    QFETCH(QVector<int>, afterUndo);
    QFETCH(QVector<int>, afterUndoAll);
    KxFloatProperty p(nullptr, "p", "P");
    auto times = [&p]() {
        QVector<int> list;
        for (const KxFloatProperty::Key &key : p.keys())
            list << key.time;
        return list;
    };
    {
        // Held by pointer so that case 4 can replace the hold in the middle of the test.
        auto hold = std::make_unique<KxUndoStackHold>();
        p.setValue(1.0f, 160);
        // Sets the same frame again, so the property is in the middle of a run when the
        // interruption comes.
        p.setValue(1.5f, 160);
        switch (interruption) {
        case 1:
            // Throws the recorded item away while the hold stays open. The key remains, and the
            // changes after it must not be written into the discarded item.
            kxUndoStack->clear();
            break;
        case 2: {
            KxUndoStackHold inner;
            p.setValue(2.0f, 240);
            inner.accept("Inner");
            break;
        }
        case 3:
            p.setStaticValue(9.0f);
            break;
        case 4:
            hold->accept("First");
            // The new hold is constructed before the assignment destroys the old one, whose
            // destructor must therefore leave the new hold open.
            hold = std::make_unique<KxUndoStackHold>();
            break;
        }
        p.setValue(3.0f, 320);
        p.setValue(3.5f, 320);
        hold->accept("Swaying");
    }
    // Taken once everything is closed; redoing the whole history must lead back to exactly these
    // keys.
    const QVector<int> recorded = times();
    kxUndoStack->undo();
    QCOMPARE(times(), afterUndo);
    while (kxUndoStack->canUndo())
        kxUndoStack->undo();
    QCOMPARE(times(), afterUndoAll);
    while (kxUndoStack->canRedo())
        kxUndoStack->redo();
    QCOMPARE(times(), recorded);
    // Both changes at 320 came after the interruption and folded together, so the later value is
    // the one redone.
    QCOMPARE(p.getValue(320), 3.5f);
}

// Supplies main() with a QCoreApplication and no GUI, which is enough to deliver the key events
// used above.
QTEST_GUILESS_MAIN(TestKxUndoStack)
#include "tst_kxundostack.moc"
