/*
 * Runs the posewright program through its command line and judges it by exit code, standard output
 * and standard error. runs_data() writes small scripts and broken input files into a temporary
 * folder and lists command lines with the expected outcome; runs() checks one such row at a time.
 * The two save tests start the program twice, so that what the second run finds can only have come
 * through the scene file. The runs go through run(), and the files the tests make stay in m_dir.
 */
#include "kxtestsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Run = KxTestSupport::PosewrightRun;

class TestPosewright : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void runs_data();
    void runs();
    void savedSceneLoadsBack();
    void failedSaveKeepsOldFile();

private:
    Run run(const QStringList &arguments);
    QString writeScript(const QString &name, const QString &code);

    // Used to check that the program is there before the tests start; run() leaves finding it to
    // the helper.
    QString m_program;
    QString m_figure;
    // Holds the scripts, the bad input files and the saved scenes, and is deleted with its
    // contents when the test object goes.
    QTemporaryDir m_dir;
};

void TestPosewright::initTestCase()
{
    m_program = KxTestSupport::binaryPath(QStringLiteral("bin/posewright"));
    // A failure in initTestCase() keeps Qt Test from running any test function, so a program that
    // was not built gives one clear message with its path instead of a failure per row.
    QVERIFY2(QFile::exists(m_program), qPrintable(m_program));
    m_figure = KxTestSupport::dataPath(QStringLiteral("demo-figure.json"));
    QVERIFY(m_dir.isValid());
}

Run TestPosewright::run(const QStringList &arguments)
{
    return KxTestSupport::runPosewright(arguments);
}

QString TestPosewright::writeScript(const QString &name, const QString &code)
{
    // The files share one folder and WriteOnly truncates, so a name used twice replaces the
    // earlier file. Rows that need their scripts side by side must give them different names.
    const QString fileName = m_dir.filePath(name);
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly))
        file.write(code.toUtf8());
    return fileName;
}

void TestPosewright::runs_data()
{
    // The out and err columns are pieces of text to look for, not the whole output. An empty out
    // accepts any output, while an empty err demands that nothing was written there.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QString plugins = QStringLiteral(HOST_TEST_PLUGIN_DIR);
    const QString figure = KxTestSupport::dataPath(QStringLiteral("demo-figure.json"));
    // Prints name, bone count and the value just keyed at time 960, which gives "Demo 21 22.5",
    // then the label "made" on a line of its own.
    const QString reads = writeScript(QStringLiteral("reads.js"),
        QStringLiteral("var f = Scene.getPrimarySelection();\n"
                       "var head = f.findBone('head');\n"
                       "head.getXRotControl().setValue(22.5, 960);\n"
                       "print(f.getName(), f.getNumBones(), head.getXRotControl().getValue(960));\n"
                       "var l = new KxTestLink; l.setLabel('made'); print(l.getLabel());\n"
                       "var keeper = new KxTestItem; keeper.addLink(l); keeper.attachTo(f);\n"));
    // Reads the value reads.js keyed, so it prints 22.5 only when both scripts work on the same
    // scene and run in the order given.
    const QString second = writeScript(QStringLiteral("second.js"),
        QStringLiteral("print('second sees', Scene.findNode('head').getXRotControl().getValue(960));\n"));
    // The faulty call stands on the third line, after an empty one, so the expected ":3:" also
    // shows that blank lines are counted.
    const QString broken = writeScript(QStringLiteral("broken.js"), QStringLiteral("var a = 1;\n\nnoSuchThing();\n"));
    // This is valid JSON, so the figure has to be refused for its content and not for a syntax
    // error.
    const QString badFigure = writeScript(QStringLiteral("bad.json"), QStringLiteral("{ \"bones\": 3 }"));
    const QString badScene = writeScript(QStringLiteral("bad.pws"), QStringLiteral("KXSCENE"));
    const QString base = QStringLiteral("--no-gui");

    QTest::newRow("help") << QStringList{"--help"} << 0 << "--script <FILE>" << "";
    QTest::newRow("window, quit at once") << QStringList{"--quit"} << 0 << "" << "";
    // The rows expect exit code 2 when the command line itself is wrong and 1 when it is well
    // formed but the work fails.
    QTest::newRow("unknown option") << QStringList{base, "--frobnicate"} << 2 << "" << "Unknown option 'frobnicate'";
    QTest::newRow("missing value") << QStringList{base, "--script"} << 2 << "" << "Missing value after '--script'";
    // Passes the empty value as an argument of its own, as in --save followed by "". The
    // --screenshot row below covers the form with an equals sign.
    for (const char *option : {"--plugins", "--scene", "--save", "--figure", "--script"}) {
        QTest::newRow(qPrintable(QStringLiteral("empty %1").arg(QLatin1String(option))))
            << QStringList{base, QLatin1String(option), QString()} << 2 << ""
            << QStringLiteral("%1 needs a non-empty value").arg(QLatin1String(option));
    }
    QTest::newRow("empty --screenshot") << QStringList{"--screenshot="} << 2 << "" << "--screenshot needs a non-empty value";
    QTest::newRow("nothing to do") << QStringList{base, "--plugins", plugins} << 0 << "" << "";
    QTest::newRow("script reads and sets values")
        << QStringList{base, "--plugins", plugins, "--figure", figure, "--script", reads} << 0 << "Demo 21 22.5\nmade\n" << "";
    // The expected text runs from the last line of the first script straight into the second
    // script's line, so it also fails if anything is printed in between.
    QTest::newRow("scripts run in order")
        << QStringList{base, "--plugins", plugins, "--figure", figure, "--script", reads, "--script", second} << 0
        << "made\nsecond sees 22.5\n" << "";
    QTest::newRow("script error")
        << QStringList{base, "--plugins", plugins, "--figure", figure, "--script", broken, "--script", second} << 1 << ""
        << broken + ":3: ReferenceError: Can't find variable: noSuchThing";
    QTest::newRow("missing script") << QStringList{base, "--plugins", plugins, "--script", m_dir.filePath("none.js")} << 1
                                    << "" << m_dir.filePath("none.js") + ": cannot open";
    QTest::newRow("bad figure") << QStringList{base, "--plugins", plugins, "--figure", badFigure} << 1 << "" << badFigure;
    QTest::newRow("bad scene") << QStringList{base, "--plugins", plugins, "--scene", badScene} << 1 << ""
                               << badScene + ": not a Posewright scene file";
    QTest::newRow("missing plug-in folder") << QStringList{base, "--plugins", m_dir.filePath("noplugins")} << 1 << ""
                                            << "plug-in folder does not exist";
    QTest::newRow("refused plug-in") << QStringList{base, "--plugins", QStringLiteral(HOST_BAD_PLUGIN_DIR)} << 1 << ""
                                     << "built for SDK version 2.0.0.10";
    // The folders in this path are never created, so the scene has nowhere to be written.
    QTest::newRow("failed save") << QStringList{base, "--plugins", plugins, "--figure", figure, "--save",
                                                m_dir.filePath("no/such/dir/out.pws")}
                                 << 1 << "" << m_dir.filePath("no/such/dir/out.pws") + ": cannot write";
}

void TestPosewright::runs()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Run r = run(arguments);
    // Checked before the texts and reported with stderr, because the program's own message usually
    // tells why the code is not the expected one.
    QVERIFY2(r.exitCode == exitCode, qPrintable(QStringLiteral("exit %1, stderr: %2").arg(r.exitCode).arg(r.err)));
    QVERIFY2(r.out.contains(out), qPrintable(r.out));
    // Every string contains the empty one, so contains() would let any message pass here; silence
    // needs its own check.
    if (err.isEmpty())
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    else
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
}

void TestPosewright::savedSceneLoadsBack()
{
    const QString plugins = QStringLiteral(HOST_TEST_PLUGIN_DIR);
    const QString scene = m_dir.filePath(QStringLiteral("saved.pws"));
    // The numbers -33.25 and 0.75 are exact in binary, so they print with the same digits after a
    // trip through the file.
    const QString make = writeScript(QStringLiteral("make.js"),
        QStringLiteral("var f = Scene.getPrimarySelection();\n"
                       "f.findBone('lHand').getZRotControl().setValue(-33.25, 480);\n"
                       "f.getObject().findModifier('Blink').getValueChannel().setStaticValue(0.75);\n"
                       "var item = new KxTestItem; var l = new KxTestLink; l.setLabel('kept');\n"
                       "item.addLink(l); item.attachTo(f);\n"
                       "Scene.setTime(480);\n"));
    const QString check = writeScript(QStringLiteral("check.js"),
        QStringLiteral("var f = Scene.getPrimarySelection();\n"
                       "print(f.getName(), Scene.getTime(),\n"
                       "      f.findBone('lHand').getZRotControl().getValue(480),\n"
                       "      f.getObject().findModifier('Blink').getValueChannel().getStaticValue(),\n"
                       "      f.findDataItem('TestData').getLink(0).getLabel());\n"));
    Run r = run({"--no-gui", "--plugins", plugins, "--figure", m_figure, "--script", make, "--save", scene});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // No --figure this time: the figure, its keys, the item and the time that check.js prints have
    // to come from the saved scene.
    r = run({"--no-gui", "--plugins", plugins, "--scene", scene, "--script", check});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Compares the whole output, so a stray extra line fails the test too.
    QCOMPARE(r.out, QStringLiteral("Demo 480 -33.25 0.75 kept\n"));
}

void TestPosewright::failedSaveKeepsOldFile()
{
    const QString plugins = QStringLiteral(HOST_TEST_PLUGIN_DIR);
    const QString scene = m_dir.filePath(QStringLiteral("kept.pws"));
    Run r = run({"--no-gui", "--plugins", plugins, "--figure", m_figure, "--save", scene});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QFile file(scene);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray old = file.readAll();
    // Closed before the next run, so that the test does not hold the file open while the program
    // works with it.
    file.close();
    // A script error stops the run before the save.
    const QString broken = writeScript(QStringLiteral("stop.js"), QStringLiteral("Scene.clear(); throw 'stop';\n"));
    // The script empties the scene before it throws. A save that went ahead all the same would
    // write a cleared scene, and the bytes would no longer match.
    r = run({"--no-gui", "--plugins", plugins, "--scene", scene, "--script", broken, "--save", scene});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(broken + QStringLiteral(":1: stop")), qPrintable(r.err));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
}

QTEST_MAIN(TestPosewright)
#include "tst_posewright.moc"
