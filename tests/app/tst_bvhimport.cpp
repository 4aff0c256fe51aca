// File › Import BVH into a scene with a figure, through a real X server
// (Xvfb) and real clicks (xdotool): the options dialog guesses the scale,
// and its frame rate choice and Cancel do what they say.

#include "kxappwindow.h"
#include "kxbone.h"
#include "kxbvhimportdialog.h"
#include "kxdialogservice.h"
#include "kxfloatproperty.h"
#include "kxscene.h"
#include "kxskeleton.h"
#include "kxtimeline.h"
#include "kxtestpaths.h"
#include "kxtestsupport.h"
#include "kxundostack.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// A figure 170 units tall in centimetres at 50 fps, five frames.
const char CentimetreFile[] =
    "HIERARCHY\nROOT Hips\n{\n\tOFFSET 0 90 0\n\tCHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "\tJOINT Head\n\t{\n\t\tOFFSET 0 60 0\n\t\tCHANNELS 3 Zrotation Xrotation Yrotation\n"
    "\t\tEnd Site\n\t\t{\n\t\t\tOFFSET 0 20 0\n\t\t}\n\t}\n\tJOINT Foot\n\t{\n\t\tOFFSET 0 -90 0\n"
    "\t\tCHANNELS 3 Zrotation Xrotation Yrotation\n\t}\n}\n"
    "MOTION\nFrames: 5\nFrame Time: 0.02\n"
    "0 90 0 0 0 0 0 0 0 0 0 0\n0 90 0 0 0 0 10 0 0 0 0 0\n0 90 0 0 0 0 20 0 0 0 0 0\n"
    "0 90 0 0 0 0 30 0 0 0 0 0\n0 90 0 0 0 0 40 0 0 0 0 0\n";

bool xdotool(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

bool clickOn(QWidget *widget)
{
    const QPoint p = widget->mapToGlobal(widget->rect().center());
    // No --sync: it waits for ever when the pointer is already there.
    return xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

// The whole screen into the build tree, to be looked at.
void screenshot(const QString &what)
{
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("\\W+")),
                                                                            QStringLiteral("-"));
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 QStringLiteral(SWAY_TEST_BINARY_DIR "/tst_bvhimport-%1-%2.png").arg(tag, what)});
}

}

class TestBvhImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void optionsDialog_data();
    void optionsDialog();
    void firstFigureShowsItsRate();
    void reopenedSceneKeepsRate();
};

void TestBvhImport::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs Xvfb and xdotool (Debian packages xvfb, xdotool)");
}

void TestBvhImport::cleanup()
{
    kxUndoStack->setClean();
    kxScene->clear();
}

void TestBvhImport::optionsDialog_data()
{
    QTest::addColumn<QString>("click");      // the radio button to click, or "Cancel"
    QTest::addColumn<double>("frameTime");   // the scene's afterwards
    QTest::addColumn<int>("keys");           // on the new head's X rotation
    QTest::addColumn<QString>("status");
    // The scene runs at 30 fps; the clip lasts 0.08 s.
    QTest::newRow("resample") << "BvhResample" << 160.0 / 4800 << 3 << "resampled from 50 fps to 30 fps";
    QTest::newRow("take the file's rate") << "BvhTakeFileRate" << 0.02 << 5 << "Imported walk.bvh";
    QTest::newRow("cancel") << "Cancel" << 160.0 / 4800 << -1 << "";
}

void TestBvhImport::optionsDialog()
{
    QFETCH(QString, click);
    QFETCH(double, frameTime);
    QFETCH(int, keys);
    QFETCH(QString, status);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("walk.bvh"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(CentimetreFile);
    file.close();

    KxAppWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QString error;
    QVERIFY2(window.loadFigure(KxTestSupport::dataPath(QStringLiteral("demo-figure.json")), &error), qPrintable(error));
    const int figures = kxScene->getNumNodes();

    // Answers the dialog from inside its own event loop, one step a tick,
    // each step waiting for what the last one did.
    double guessed = 0.0;
    bool clicked = false;
    QString failure;
    QTimer driver;
    driver.setInterval(20);
    int step = 0;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<KxBvhImportDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->windowHandle() || !dialog->windowHandle()->isExposed())
            return;
        auto *scale = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("BvhScale"));
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        if (step == 0) {
            guessed = scale->value();
            screenshot(QStringLiteral("dialog"));
            QWidget *target = click == QLatin1String("Cancel") ? static_cast<QWidget *>(buttons->button(QDialogButtonBox::Cancel))
                                                                 : dialog->findChild<QRadioButton *>(click);
            if (!target || !clickOn(target))
                failure = QStringLiteral("cannot click %1").arg(click);
            ++step;
        } else if (step == 1) {
            auto *radio = dialog->findChild<QRadioButton *>(click);
            if (!radio || !radio->isChecked())
                return;  // the click is not through yet
            clicked = true;
            if (!clickOn(buttons->button(QDialogButtonBox::Ok)))
                failure = QStringLiteral("cannot click OK");
            ++step;
        }
    });
    driver.start();
    // Through File › Import: the file dialog answered, the options dialog
    // shown for real and clicked.
    {
        KxScriptedDialogs dialogs;
        dialogs << KxDialogAnswer::file(path) << KxScriptedDialogs::Answer([](const KxDialogRequest &request) {
            return request.dialog && request.dialog->exec() == QDialog::Accepted ? KxDialogAnswer::accept()
                                                                               : KxDialogAnswer::cancel();
        });
        window.importDialog();
        // Nothing more is asked or said, a cancel included.
        QCOMPARE(dialogs.requests.size(), 2);
        QCOMPARE(dialogs.unexpected, 0);
    }
    const bool imported = kxScene->getNumNodes() > figures;
    driver.stop();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(guessed, 0.01);  // centimetres beside a figure in metres

    QCOMPARE(kxScene->getFrameTime(), frameTime);
    if (keys < 0) {
        QVERIFY(!imported);
        return;
    }
    QVERIFY(imported);
    QVERIFY(clicked);
    auto *walk = qobject_cast<KxSkeleton *>(kxScene->findNode(QStringLiteral("walk")));
    QVERIFY(walk);
    const KxBone *hips = walk->findBone(QStringLiteral("Hips"));
    QVERIFY(qAbs(hips->getOrigin().y() - 0.9f) < 1e-5f);
    QCOMPARE(walk->findBone(QStringLiteral("Head"))->getXRotControl()->getNumKeys(), keys);
    QVERIFY2(window.statusBar()->currentMessage().contains(status), qPrintable(window.statusBar()->currentMessage()));
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QTest::qWait(0);
    screenshot(QStringLiteral("imported"));
}

// Into an empty scene nothing is asked; the timeline shows the file's rate
// as written, not as rounded to ticks (53 ticks would be 90.57 fps).
void TestBvhImport::firstFigureShowsItsRate()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fast.bvh"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(CentimetreFile).replace("Frame Time: 0.02", "Frame Time: 0.0111111"));
    file.close();
    KxAppWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QString error;
    QVERIFY2(window.importBvhFile(path, &error), qPrintable(error));
    auto *rate = window.timeline()->findChild<QLabel *>(QStringLiteral("FrameRate"));
    QVERIFY(rate);
    QTRY_COMPARE(rate->text(), QStringLiteral("90 fps"));
    QCOMPARE(kxScene->frameAt(kxScene->getPlayRange().end), 4);
    QCOMPARE(kxScene->getPlayRange().end, 213);  // round(4 * 53.33)
}

// Saved and opened again, the scene still runs at the file's 90 fps: the
// timeline says so and File › Export BVH writes the Frame Time it read.
void TestBvhImport::reopenedSceneKeepsRate()
{
    QTemporaryDir dir;
    const QString bvh = dir.filePath(QStringLiteral("fast.bvh"));
    QFile file(bvh);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(CentimetreFile).replace("Frame Time: 0.02", "Frame Time: 0.0111111"));
    file.close();
    KxAppWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QString error;
    QVERIFY2(window.importBvhFile(bvh, &error), qPrintable(error));
    auto *rate = window.timeline()->findChild<QLabel *>(QStringLiteral("FrameRate"));
    QVERIFY(rate);
    QTRY_COMPARE(rate->text(), QStringLiteral("90 fps"));
    const QString scene = dir.filePath(QStringLiteral("fast.pws"));
    QVERIFY2(window.saveScene(scene, &error), qPrintable(error));

    window.newScene();
    QTRY_COMPARE(rate->text(), QStringLiteral("30 fps"));
    QVERIFY2(window.openScene(scene, &error), qPrintable(error));
    QTRY_COMPARE(rate->text(), QStringLiteral("90 fps"));
    QCOMPARE(kxScene->getPlayRange().end, 213);
    // Painted now: the check above returns before the window's next paint.
    window.repaint();
    QCoreApplication::processEvents();
    screenshot(QStringLiteral("reopened"));

    KxSkeleton *figure = nullptr;
    for (KxNode *node : kxScene->getNodes()) {
        if (!figure && node->getSkeleton() == node)
            figure = qobject_cast<KxSkeleton *>(node);
    }
    QVERIFY(figure);
    kxScene->setPrimarySelection(figure);
    const QString exported = dir.filePath(QStringLiteral("out.bvh"));
    {
        KxScriptedDialogs dialogs;
        dialogs << KxDialogAnswer::file(exported);
        window.exportBvhDialog();
        QCOMPARE(dialogs.unexpected, 0);
        QCOMPARE(dialogs.requests.size(), 1);
    }
    QFile out(exported);
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QByteArray text = out.readAll();
    QVERIFY2(text.contains("\nFrames: 5\nFrame Time: 0.0111111\n"), text.left(400).constData());
}

// Runs the tests on a display of their own when Xvfb is there.
int main(int argc, char **argv)
{
    QProcess xvfb;
    if (!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp")});
        if (xvfb.waitForStarted() && xvfb.waitForReadyRead(-1)) {
            qputenv("DISPLAY", ":" + xvfb.readLine().trimmed());
            qputenv("QT_QPA_PLATFORM", "xcb");
        }
    }
    // The dialog is under test, not the OpenGL view (whose driver the
    // sanitizer run would have to be shown by name).
    qputenv("POSEWRIGHT_NO_OPENGL", "1");
    int result;
    {
        QApplication app(argc, argv);
        TestBvhImport test;
        result = QTest::qExec(&test, argc, argv);
    }
    xvfb.terminate();
    xvfb.waitForFinished(-1);
    return result;
}

#include "tst_bvhimport.moc"
