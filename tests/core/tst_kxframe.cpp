/*
 * Exercises the application object and the parts around the main window: panes, viewport brackets,
 * help topics, settings and audio clips. The tests work on the shared kxApp or on managers they
 * create locally. Settings are redirected to a temporary directory before the first test, and
 * tests that change kxApp must cope with what earlier ones left there.
 */
#include "kxapplication.h"
#include "kxaudioclip.h"
#include "kxhelpmgr.h"
#include "kxmainwindow.h"
#include "kxpane.h"
#include "kxpanemgr.h"
#include "kxviewportmgr.h"

#include <QAction>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Q_OBJECT gives this class a meta-object of its own; without it the pane would report its base
// class's name and the lookup by "KxTestPane" would fail.
class KxTestPane : public KxPane
{
    Q_OBJECT
public:
    KxTestPane() : KxPane("Test") {}
};
}

class TestKxFrame : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void noInterfaceByDefault();
    void mainWindowBecomesInterface();
    void findPaneByClassName();
    void viewportBracketsNest();
    void helpTopics();
    void resourcesPathIsASetting();
    void audioClipKeepsState();

private:
    // A member rather than a local, because the directory is removed with this object and must
    // outlast all the tests.
    QTemporaryDir m_config;
};

void TestKxFrame::initTestCase()
{
    // Keep the settings of the person running the tests untouched.
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
}

void TestKxFrame::noInterfaceByDefault()
{
    // Whatever ran before, an application without a main window has no
    // interface and no dialog parent.
    kxApp->setInterface(nullptr);
    QVERIFY(!kxApp->usingInterface());
    QVERIFY(!kxApp->getInterface());
    QVERIFY(!kxApp->getDialogParent());
    QVERIFY(kxApp->getHelpMgr());
}

void TestKxFrame::mainWindowBecomesInterface()
{
    // Allocated on the heap so that the test can delete it midway and check that kxApp forgets the
    // window by itself.
    auto *window = new KxMainWindow;
    QVERIFY(window->getPaneMgr());
    QVERIFY(window->getViewportMgr());
    QVERIFY(window->getActionMgr());
    kxApp->setInterface(window);
    QVERIFY(kxApp->usingInterface());
    QCOMPARE(kxApp->getDialogParent(), static_cast<QWidget *>(window));
    delete window;
    QVERIFY(!kxApp->usingInterface());
    QVERIFY(!kxApp->getDialogParent());
}

void TestKxFrame::findPaneByClassName()
{
    KxPaneMgr mgr;
    QSignalSpy added(&mgr, &KxPaneMgr::paneAdded);
    auto *plain = new KxPane("Plain");
    auto *test = new KxTestPane;
    mgr.addPane(plain);
    mgr.addPane(test);
    QCOMPARE(added.count(), 2);
    QCOMPARE(mgr.findPane("KxTestPane"), static_cast<KxPane *>(test));
    // The lookup goes by class name, not by the title "Plain" given to the constructor.
    QCOMPARE(mgr.findPane("KxPane"), plain);
    QVERIFY(!mgr.findPane("KxSwayPane"));
    QVERIFY(!test->providesOptionsMenu());
    // Deleting a pane is enough to take it out of the manager, which leaves only the plain one.
    delete test;
    QVERIFY(!mgr.findPane("KxTestPane"));
    QCOMPARE(mgr.getPanes().size(), 1);
}

void TestKxFrame::viewportBracketsNest()
{
    KxViewportMgr mgr;
    QSignalSpy started(&mgr, &KxViewportMgr::manipulationStarted);
    QSignalSpy ended(&mgr, &KxViewportMgr::manipulationEnded);
    mgr.endManipulation();  // an end without a start is ignored
    // The depth goes 1, 2, 1, 0 from here. Only the outermost start and end emit, hence one signal
    // of each kind. Had the stray end counted as -1, the first start would merely have reached 0.
    mgr.startManipulation();
    mgr.startManipulation();
    mgr.endManipulation();
    QVERIFY(mgr.isManipulating());
    mgr.endManipulation();
    QVERIFY(!mgr.isManipulating());
    QCOMPARE(started.count(), 1);
    QCOMPARE(ended.count(), 1);
}

void TestKxFrame::helpTopics()
{
    KxHelpMgr *help = kxApp->getHelpMgr();
    auto *action = new QAction;
    action->setObjectName("KxSwayPlayAudioAction");
    QObject topic;
    // Without a topic string the action's object name serves as its topic; the second call names
    // one explicitly.
    help->setOnlineHelp(action);
    help->setOnlineHelp(&topic, "sway-pane");
    QVERIFY(help->hasOnlineHelp(action));
    QCOMPARE(help->getOnlineHelp(action), QStringLiteral("KxSwayPlayAudioAction"));
    QCOMPARE(help->getOnlineHelp(&topic), QStringLiteral("sway-pane"));
    delete action;
    QVERIFY(!help->hasOnlineHelp(action));
}

void TestKxFrame::resourcesPathIsASetting()
{
    QCOMPARE(kxApp->getResourcesPath(), QCoreApplication::applicationDirPath() + "/resources");
    kxApp->setResourcesPath("/opt/posewright/resources");
    QCOMPARE(kxApp->getResourcesPath(), QStringLiteral("/opt/posewright/resources"));
    QSettings settings;  // the one store, named by the application
    QCOMPARE(settings.value("resourcesPath").toString(), QStringLiteral("/opt/posewright/resources"));
    // Confirms that the redirection in initTestCase took effect and the value went to the
    // temporary directory.
    QVERIFY(settings.fileName().startsWith(m_config.path()));
    // An empty path brings back the default beside the executable.
    kxApp->setResourcesPath(QString());
    QCOMPARE(kxApp->getResourcesPath(), QCoreApplication::applicationDirPath() + "/resources");
}

void TestKxFrame::audioClipKeepsState()
{
    KxAudioClip clip(4800);
    QSignalSpy started(&clip, &KxAudioClip::started);
    clip.setPosition(960);
    clip.setFactor(1.0);
    clip.play();
    // A second play while already playing emits nothing, so started stays at one. Playing also
    // leaves the position at 960.
    clip.play();
    QVERIFY(clip.isPlaying());
    QCOMPARE(started.count(), 1);
    QCOMPARE(clip.getPosition(), 960);
    // Positions past the end are clamped to the clip's length: 99999 becomes 4800.
    clip.setPosition(99999);
    QCOMPARE(clip.getPosition(), 4800);
    clip.stop();
    QVERIFY(!clip.isPlaying());
    QCOMPARE(clip.getLength(), 4800);
}

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestKxFrame)
#include "tst_kxframe.moc"
