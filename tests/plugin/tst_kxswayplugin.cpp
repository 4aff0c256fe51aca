// The plug-in as the host sees it: the definition, the module's two
// exports, the classes in scripts, and posewright loading the module.

#include "kxswaylayer.h"
#include "kxswaynodedata.h"
#include "kxswayplugin.h"
#include "kxswaypose.h"
#include "kxtestsupport.h"

#include "kxclassfactory.h"
#include "kxplugin.h"
#include "kxpluginmgr.h"
#include "kxscriptengine.h"

#include <QLibrary>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Checks the plug-in from four sides: the definition called directly, the exports resolved from
// the built module, the classes as a script engine offers them, and a separate posewright run.
// QtTest calls the private slots one by one, with initTestCase first, so the definition is already
// with the plug-in manager when scriptClasses makes its engines. The posewright checks are table
// driven: each data row carries arguments and a script, and the process exit code decides the
// result.
class TestKxSwayPlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void definition();
    void moduleExports();
    void scriptClasses();
    void posewrightLoadsModule_data();
    void posewrightLoadsModule();

private:
    // Kept out of the slots section, since QtTest would otherwise try to run it as a test.
    QString runPosewright(const QStringList &arguments, const QString &script, int *exitCode);
};

// QtTest skips the other tests when this one fails, so a refused registration shows up once, with
// the manager's error text.
void TestKxSwayPlugin::initTestCase()
{
    QString error;
    QVERIFY2(kxPluginMgr->addPlugin(kxSwayPluginDefinition(), &error), qPrintable(error));
}

// Pins what the host reads from the definition. Renaming, reordering or adding a class has to be
// matched here, because both names and positions are compared.
void TestKxSwayPlugin::definition()
{
    KxPlugin *plugin = kxSwayPluginDefinition();
    QCOMPARE(plugin->getName(), QStringLiteral("Sway"));
    QCOMPARE(plugin->getAuthor(), QStringLiteral("Korvex 3D, Inc"));
    QCOMPARE(plugin->getVersion(), quint32(0x01050818));
    QCOMPARE(plugin->getVersionString(), QStringLiteral("1.5.8.24"));
    QVERIFY(plugin->getDescription().startsWith(QStringLiteral("Adds the <b>Sway</b> tab to Posewright.")));

    QStringList names;
    for (KxClassFactory *factory : plugin->getClassFactories())
        names << factory->className();
    QCOMPARE(names.first(), QStringLiteral("KxSwayPane"));
    QCOMPARE(names.last(), QStringLiteral("KxSwayNodeData"));
    const QStringList tableOrder = {"KxSwayPane",
                                    "KxSwayPaneAction",
                                    "KxSwayFilter",
                                    "KxSwayFilterAction",
                                    "KxSwayPlayAudioAction",
                                    "KxSwayFillFramesAction",
                                    "KxSwayExtendFramesAction",
                                    "KxSwayZoomToFitAction",
                                    "KxSwayResetViewAction",
                                    "KxSwayCenterViewAction",
                                    "KxSwayAddLayerAction",
                                    "KxSwayDeleteLayerAction",
                                    "KxSwayRenameLayerAction",
                                    "KxSwayClearLayerAction",
                                    "KxSwayClearLayerAnimationAction",
                                    "KxSwayDeletePoseAction",
                                    "KxSwayUpdatePoseAction",
                                    "KxSwayAssignImageAction",
                                    "KxSwayImageScaleAction",
                                    "KxSwayDisablePoseAction",
                                    "KxSwayElementData",
                                    "KxSwayLayer",
                                    "KxSwayPose",
                                    "KxSwayNodeData"};
    // All 24 classes, in table order.
    QCOMPARE(names, tableOrder);
    // Positions count from 0 in the table above, so 20 is KxSwayElementData and 21 is KxSwayLayer.
    // These two are compared with GUIDs built from a legacy class ID, while KxSwayFilter (2),
    // KxSwayFilterAction (3) and KxSwayPane (0) are compared as GUID text.
    QCOMPARE(plugin->getClassFactory(20)->getGUID(), KxGUID::fromLegacyClassID(0x10000014));
    QCOMPARE(plugin->getClassFactory(21)->getGUID(), KxGUID::fromLegacyClassID(0x10000015));
    QCOMPARE(plugin->getClassFactory(2)->getGUID().toString(), QStringLiteral("EA89B7C3-9109-4C84-8F98-C9D48D50B90D"));
    QCOMPARE(plugin->getClassFactory(3)->getGUID().toString(), QStringLiteral("CBC5A459-AE74-41F9-A049-7C79DA052661"));
    QCOMPARE(plugin->getClassFactory(0)->getGUID().toString(),
             QStringLiteral("89F86E80-ADA4-433A-97E4-0C349C8D3E34"));
}

// Looks the exports up by plain name in the built library, so both the file's location and the
// unmangled symbol names matter.
void TestKxSwayPlugin::moduleExports()
{
    QLibrary module(KxTestSupport::binaryPath(QStringLiteral("bin/plugins/libsway.so")));
    QVERIFY2(module.load(), qPrintable(module.errorString()));
    auto sdkVersion = reinterpret_cast<KxGetSDKVersionFunction>(module.resolve("getSDKVersion"));
    auto definition = reinterpret_cast<KxGetPluginDefinitionFunction>(module.resolve("getPluginDefinition"));
    // resolve() returns null for a symbol it cannot find, so both pointers are checked before
    // either is called.
    QVERIFY(sdkVersion && definition);
    QCOMPARE(sdkVersion(), quint32(50331965));
    KxPlugin *plugin = definition();
    QVERIFY(plugin);
    // A second call has to return the same object, not a fresh definition.
    QCOMPARE(definition(), plugin);
    QCOMPARE(plugin->getName(), QStringLiteral("Sway"));
    QCOMPARE(plugin->getNumClassFactories(), kxSwayPluginDefinition()->getNumClassFactories());
}

// Makes objects from script and takes them back as C++ pointers. What the script made and nothing
// adopted is deleted by hand at the end of each round.
void TestKxSwayPlugin::scriptClasses()
{
    for (int round = 0; round < 2; ++round) {
        // A second engine gets the constructors and conversions as well.
        KxScriptEngine engine;
        QScriptValue pose = engine.evaluate(QStringLiteral("new KxSwayPose"));
        // After an uncaught exception evaluate() returns the error value, so its string serves as
        // the failure message.
        QVERIFY2(!engine.hasUncaughtException(), qPrintable(pose.toString()));
        auto *dot = qobject_cast<KxSwayPose *>(pose.toQObject());
        QVERIFY(dot);
        QCOMPARE(dot->getX(), 0.0f);
        QCOMPARE(dot->getY(), 0.0f);
        QCOMPARE(dot->getNumNodeData(), 0);
        // Converting to the wrong class must give null, while the right class gives back the very
        // same object.
        QVERIFY(!qscriptvalue_cast<KxSwayLayer *>(pose));
        QCOMPARE(qscriptvalue_cast<KxSwayPose *>(pose), dot);

        // T* passes through slots.
        QScriptValue layer = engine.evaluate(QStringLiteral(
            "var layer = new KxSwayLayer; var p = layer.newPose(3, 4); layer.addPose(p, false);"
            "var data = new KxSwayNodeData; layer.addPose(data, false); layer"));
        QVERIFY2(!engine.hasUncaughtException(), qPrintable(layer.toString()));
        // Refused, so still the script's to free.
        std::unique_ptr<QObject> data(engine.globalObject().property(QStringLiteral("data")).toQObject());
        auto *swayLayer = qscriptvalue_cast<KxSwayLayer *>(layer);
        QVERIFY(swayLayer);
        // Two addPose calls ran but one dot counts: p was taken, and the node data was turned away
        // without raising an exception.
        QCOMPARE(swayLayer->getNumPoses(), 1);
        QCOMPARE(swayLayer->getPose(0)->getX(), 3.0f);

        // A dot the layer makes and keeps belongs to the layer: the
        // script cannot free it; one it made itself it can.
        QCOMPARE(engine.evaluate(QStringLiteral("typeof layer.addPose(5, 6).deleteLater")).toString(),
                 QStringLiteral("undefined"));
        QCOMPARE(engine.evaluate(QStringLiteral("var mine = new KxSwayPose; typeof mine.deleteLater")).toString(),
                 QStringLiteral("function"));
        // Top-level var declarations become properties of the global object, which is how mine can
        // be fetched here after the script has finished.
        delete engine.globalObject().property(QStringLiteral("mine")).toQObject();
        delete swayLayer;
        delete dot;
    }
}

// Writes the script to a temporary file, runs posewright on the demo figure with it, and returns
// failure text, standard output and error output joined together. If the file cannot be opened,
// exitCode is left untouched, so the caller's starting value has to count as failure.
QString TestKxSwayPlugin::runPosewright(const QStringList &arguments, const QString &script, int *exitCode)
{
    // Removes the directory when it goes out of scope, so it has to outlive the run that reads the
    // script.
    QTemporaryDir dir;
    const QString scriptFile = dir.filePath(QStringLiteral("check.js"));
    QFile file(scriptFile);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write the script");
    file.write(script.toUtf8());
    // Flushes the text to disk before the other process opens the file.
    file.close();
    const KxTestSupport::PosewrightRun run = KxTestSupport::runPosewright(
        arguments + QStringList{QStringLiteral("--figure"), KxTestSupport::dataPath(QStringLiteral("demo-figure.json")),
                                QStringLiteral("--script"), scriptFile});
    *exitCode = run.exitCode;
    return run.failure() + run.out + run.err;
}

// QtTest pairs this with posewrightLoadsModule by the _data suffix. Column names and types must
// match the QFETCH lines there.
void TestKxSwayPlugin::posewrightLoadsModule_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("script");
    QTest::newRow("without a window") << QStringList{QStringLiteral("--no-gui")}
                                      << QStringLiteral("var l = new KxSwayLayer; print(l.isVisible()); l.deleteLater();");
    // The figure named on the command line is the one showing.
    QTest::newRow("with the window")
        << QStringList{QStringLiteral("--quit")}
        << QStringLiteral("var pane = MainWindow.getPaneMgr().findPane(\"KxSwayPane\");"
                          "if (pane == null) throw new Error(\"no pane\");"
                          "var group = pane.getActiveLayerGroup();"
                          "if (group.objectName != \"\") throw new Error(\"default group shows\");"
                          "if (group.count != 1) throw new Error(\"tabs\");"
                          "print(\"ok\");");
}

void TestKxSwayPlugin::posewrightLoadsModule()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, script);
    // Starts at a nonzero value, so a run that never got going fails the check below.
    int exitCode = -1;
    const QString output = runPosewright(arguments, script, &exitCode);
    // Only the exit code is judged. Printed text such as "ok" is not compared and appears just as
    // part of the failure message.
    QVERIFY2(exitCode == 0, qPrintable(output));
}

QTEST_MAIN(TestKxSwayPlugin)
#include "tst_kxswayplugin.moc"
