/*
 * Checks the mode and the three on/off recording options of a pane that stands alone, outside any
 * window. One test body serves the three options: the data rows name a getter, a setter and a
 * signal, and the body calls them through the meta-object. A renamed method, or one that can no
 * longer be invoked, therefore shows up as a failed run and not as a compile error.
 */
#include "kxswaypane.h"

#include <QSignalSpy>
#include <QtTest>

// The pane's mode and its three recording options.
class TestKxSwayPaneOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row, so a row that switches its option off does
    // not affect the next one.
    void init() { pane = new KxSwayPane; }
    void cleanup()
    {
        delete pane;
        pane = nullptr;
    }

    void paneOptions_data();
    void paneOptions();
    void paneMode();

private:
    KxSwayPane *pane = nullptr;
};

void TestKxSwayPaneOptions::paneOptions_data()
{
    QTest::addColumn<QByteArray>("getter");
    QTest::addColumn<QByteArray>("setter");
    // Holds the text that SIGNAL() makes, with its leading code digit, which is the form
    // QSignalSpy takes.
    QTest::addColumn<QByteArray>("signal");

    QTest::newRow("play audio") << QByteArray("playAudio") << QByteArray("setPlayAudio")
                                << QByteArray(SIGNAL(playAudioChanged(bool)));
    QTest::newRow("fill frames") << QByteArray("fillFrames") << QByteArray("setFillFrames")
                                 << QByteArray(SIGNAL(fillFramesChanged(bool)));
    QTest::newRow("extend frames") << QByteArray("extendFrames") << QByteArray("setExtendFrames")
                                   << QByteArray(SIGNAL(extendFramesChanged(bool)));
}

void TestKxSwayPaneOptions::paneOptions()
{
    QFETCH(QByteArray, getter);
    QFETCH(QByteArray, setter);
    QFETCH(QByteArray, signal);

    auto value = [&]() {
        // Stays false if the call by name fails, so a missing getter is caught by the first check
        // below.
        bool on = false;
        QMetaObject::invokeMethod(pane, getter.constData(), Qt::DirectConnection, Q_RETURN_ARG(bool, on));
        return on;
    };
    QVERIFY(value());
    QSignalSpy spy(pane, signal.constData());
    // Setting the value it already has still tells the listeners.
    QVERIFY(QMetaObject::invokeMethod(pane, setter.constData(), Qt::DirectConnection, Q_ARG(bool, true)));
    QVERIFY(QMetaObject::invokeMethod(pane, setter.constData(), Qt::DirectConnection, Q_ARG(bool, false)));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    QVERIFY(!value());
}

void TestKxSwayPaneOptions::paneMode()
{
    QCOMPARE(pane->objectName(), QStringLiteral("Sway"));
    QCOMPARE(pane->mode(), KxSwayPane::EditMode);
    pane->setMode(KxSwayPane::RecordMode);
    QCOMPARE(pane->mode(), KxSwayPane::RecordMode);
    pane->setMode(7);  // no such button
    QCOMPARE(pane->mode(), KxSwayPane::RecordMode);
    pane->setMode(KxSwayPane::PreviewMode);
    QCOMPARE(pane->mode(), KxSwayPane::PreviewMode);
}

QTEST_MAIN(TestKxSwayPaneOptions)
#include "tst_kxswaypaneoptions.moc"
