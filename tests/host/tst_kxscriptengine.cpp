/*
 * Tests the script engine end to end without a main window: scripts run against a demo figure, and
 * the results are read back as script text or through the C++ scene. Each test builds its own
 * engine, so script globals do not carry over, but the scene is the global kxScene, which is
 * rebuilt around each data row. Later tests turn to scripts as text and files: building, saving,
 * compressing, size limits, damaged input and a full disk. The last one runs a whole preset dialog
 * from a file.
 */
#include "hosttestutil.h"
#include "kxtestsupport.h"

#include "kxbone.h"
#include "kxdialogservice.h"
#include "kxfigureloader.h"
#include "kxfloatproperty.h"
#include "kxmorph.h"
#include "kxscene.h"
#include "kxscript.h"
#include "kxscriptengine.h"
#include "kxskeleton.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Qt Test calls the private slots in declaration order and pairs each test with the slot of the
// same name plus _data, running the test once per row. A new test with rows therefore needs both
// slots, named to match.
class TestKxScriptEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void expressions_data();
    void expressions();
    void valuesReachTheScene();
    void errors_data();
    void errors();
    void hostObjectsCannotBeDeleted_data();
    void hostObjectsCannotBeDeleted();
    void stateScriptWithoutWindow();
    void printAndMessages_data();
    void printAndMessages();
    void scriptText();
    void scriptFiles_data();
    void scriptFiles();
    void scriptFileErrors();
    void hostileScriptFiles_data();
    void hostileScriptFiles();
    void scriptTooLargeToSave();
    void scriptSaveOnFullDisk_data();
    void scriptSaveOnFullDisk();
    void presetDialogWithoutWindow();
};

// Runs before each test row, so keys, labels and selections set by one row are gone for the next.
// The rows depend on this: several set keys on the head's xRot control and then expect exactly the
// keys they made. If loading fails, the QVERIFY2 here makes Qt Test skip the test body.
void TestKxScriptEngine::init()
{
    kxScene->clear();
    QString error;
    KxSkeleton *figure = KxFigureLoader::load(KxTestSupport::dataPath(QStringLiteral("demo-figure.json")), &error);
    QVERIFY2(figure, qPrintable(error));
    kxScene->addNode(figure);
    // Scripts reach the figure through Scene.getPrimarySelection(), so it must be selected before
    // any row runs.
    kxScene->setPrimarySelection(figure);
}

void TestKxScriptEngine::cleanup()
{
    kxScene->clear();
}

// Each row is a piece of script whose last expression is the result, compared as text. Arrays turn
// into comma-separated text, so one row can check several values at once, and a null result reads
// "null".
void TestKxScriptEngine::expressions_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    // Put in front of each row's code, so f and head are already defined there. Because it looks
    // up the head bone, every row also relies on the figure being selected and having that bone.
    const QString sel = QStringLiteral("var f = Scene.getPrimarySelection(); var head = f.findBone('head');\n");
    auto row = [&](const char *name, const QString &code, const char *expected) {
        QTest::newRow(name) << sel + code << QString::fromUtf8(expected);
    };
    row("name", "f.getName()", "Demo");
    row("label", "f.getLabel()", "Demo Figure");
    // inherits() accepts base classes, while isA() in the next row matches the object's own class
    // alone: the figure inherits KxNode, yet isA('KxNode') is false.
    row("inherits", "[f.inherits('KxSkeleton'), f.inherits('KxNode'), f.inherits('KxBone'), head.inherits('KxBone')]",
        "true,true,false,true");
    row("isA", "[f.isA('KxSkeleton'), f.isA('KxNode'), head.className()]", "true,false,KxBone");
    row("bone's skeleton", "head.getSkeleton().getName()", "Demo");
    row("parent bone", "head.getParentBone().getName()", "neck");
    row("follow bone", "f.findBone('rEye').getFollowBone().getName()", "lEye");
    row("missing bone", "f.findBone('tail')", "null");
    // With 21 bones the valid indices are 0 to 20, so getBone(20) is the last one.
    row("bones", "f.getNumBones() + ' ' + f.getAllBones()[0].getName() + ' ' + f.getBone(20).getName()", "21 hip rFoot");
    // The scene counts the figure itself as well as its bones: 1 + 21 = 22.
    row("scene nodes", "Scene.getNumNodes() + ' ' + Scene.getNodes().length + ' ' + Scene.findNode('lHand').getName()",
        "22 22 lHand");
    row("rotation order", "head.getRotationOrder()", "YZX");
    row("extra property", "f.findProperty('breathing').getLabel() + ' ' + f.findProperty('muscleTone').canAnimate()",
        "Breathing false");
    row("property owner", "f.findProperty('breathing').getOwner().getName()", "Demo");
    row("morph channel", "f.getObject().findModifier('Smile').getValueChannel().getMax()", "1");
    // Halfway between the keys at 0 and 960 the value is halfway between 10 and 30, so time 480
    // gives 20. findKey(960) answers the index of the key, 1, not its time.
    row("keys interpolate",
        "var p = head.getXRotControl(); p.setValue(10, 0); p.setValue(30, 960);"
        "[p.getValue(480), p.getNumKeys(), p.getKeyTime(1), p.getKeyValue(1), p.findKey(960)]",
        "20,2,960,30,1");
    // getValue() without a time reads at the scene's current time. A frame is 160 ticks, so frame
    // 3 is tick 480, the midpoint of the two keys, and 5 and 15 average to 10.
    row("value at scene time", "Scene.setFrame(3); var p = head.getYRotControl(); p.setValue(5, 0); p.setValue(15, 960);"
        "Scene.getTime() + ' ' + p.getValue()", "480 10");
    row("static value", "var p = f.getScaleControl(); p.setStaticValue(2); p.getStaticValue()", "2");
    // Tick 320 is frame 2 at 160 ticks a frame, and the default play range ends at 4800, which is
    // frame 30.
    row("time and ranges", "Scene.setTime(320); [Scene.getTime(), Scene.getFrame(), Scene.getTimeStep(), Scene.getPlayRange().end]",
        "320,2,160,4800");
    row("clear selection", "Scene.setPrimarySelection(null); Scene.getPrimarySelection()", "null");
    row("set ranges", "Scene.setAnimRange(0, 9600); Scene.getAnimRange().end", "9600");
    row("vector", "var v = new KxVec3(1, 2.5, -3); [v.x, v.y, v.z]", "1,2.5,-3");
    row("vector text", "String(new KxVec3(1, 2, 3))", "KxVec3(1, 2, 3)");
    // These components are exact in binary floating point, so the text comparison holds whether
    // the node keeps floats or doubles.
    row("vector through a node", "head.setOrigin(new KxVec3(0.5, 2, 3)); var o = head.getOrigin(); [o.x, o.y, o.z]",
        "0.5,2,3");
    row("identity quaternion", "var q = new KxQuat(); [q.x, q.y, q.z, q.w]", "0,0,0,1");
    // The order is x, y, z, w, with the scalar last. The components must also keep double
    // precision: 0.1 narrowed to a float would read back as 0.10000000149011612.
    row("quaternion storage order", "var q = new KxQuat(0.1, 0.2, 0.3, 0.9); [q.x, q.y, q.z, q.w]", "0.1,0.2,0.3,0.9");
    // The loose != treats null and undefined alike, so the row passes whichever of the two
    // findPane() answers. Preset scripts use the same test to skip their pane settings.
    row("no pane without a window", "MainWindow.getPaneMgr().findPane('KxSwayPane') != undefined", "false");
    row("no action without a window", "MainWindow.getActionMgr().findAction('KxSwayPlayAudioAction')", "null");
    row("no window", "[App.usingInterface(), MainWindow.exists(), shiftPressed(), ctrlPressed()]", "false,false,false,false");
    row("message box answers the default", "MessageBox.question('Go on?', 'Asking', '&Yes', '&No')", "0");
    // One more clear than set: the surplus call must do nothing instead of throwing or upsetting
    // the count.
    row("busy cursor is harmless", "setBusyCursor(); clearBusyCursor(); clearBusyCursor(); 1", "1");
    // The keys lie 4294967295 ticks apart, which does not fit in a signed 32-bit integer, so
    // interpolation must take the difference in a wider type. Time 0 is then just over halfway
    // from 0 to 100, and rounding hides the tiny excess to give 50.
    row("times at the ends of the range",
        "var p = head.getXRotControl(); p.setValue(0, -2147483648); p.setValue(100, 2147483647);"
        "[p.getKeyTime(0), p.getKeyTime(1), Math.round(p.getValue(0))]", "-2147483648,2147483647,50");
    // The last whole frame that fits: 13421772 * 160 = 2147483520, while the next frame would be
    // 2147483680, past the largest 32-bit tick of 2147483647.
    row("frame at the end of the range", "Scene.setFrame(13421772); Scene.getTime()", "2147483520");
}

void TestKxScriptEngine::expressions()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    KxScriptEngine engine;
    QScriptValue result = engine.evaluate(code, QStringLiteral("row.js"));
    // After a throw, evaluate() returns the exception itself, so result.toString() gives the error
    // message here. Checking this first keeps a script error from showing up as a mere text
    // mismatch.
    QVERIFY2(!engine.hasUncaughtException(), qPrintable(result.toString()));
    QCOMPARE(result.toString(), expected);
}

// Reads everything back through the C++ objects instead of through script getters, so a setter and
// getter that agreed only with each other would not pass.
void TestKxScriptEngine::valuesReachTheScene()
{
    KxScriptEngine engine;
    QString error;
    QVERIFY2(engine.runCode(QStringLiteral("var head = Scene.findNode('head');\n"
                                           "head.getZRotControl().setValue(45, 1600);\n"
                                           "head.setLabel('Noggin');\n"
                                           "Scene.setPrimarySelection(head);\n"),
                            QStringLiteral("set.js"), &error), qPrintable(error));
    KxNode *head = kxScene->findNode(QStringLiteral("head"));
    QCOMPARE(kxScene->getPrimarySelection(), head);
    QCOMPARE(head->getLabel(), QStringLiteral("Noggin"));
    QCOMPARE(head->getZRotControl()->getNumKeys(), 1);
    QCOMPARE(head->getZRotControl()->getKeyTime(0), 1600);
    QCOMPARE(head->getZRotControl()->getKeyValue(0), 45.0f);
}

void TestKxScriptEngine::errors_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("syntax") << "var a = 1;\nvar b = ;\n" << "test.js:2: SyntaxError";
    QTest::newRow("unknown name") << "var a = 1;\nnoSuchFunction();\n" << "test.js:2: ReferenceError: Can't find variable: noSuchFunction";
    QTest::newRow("thrown") << "throw new Error('stop here');" << "test.js:1: Error: stop here";
    QTest::newRow("bone operation on a figure") << "\n\nScene.getPrimarySelection().getParentBone();"
                                                << "test.js:3: TypeError: Demo is not a bone";
    QTest::newRow("skeleton operation on a bone") << "Scene.findNode('head').findBone('x');"
                                                  << "test.js:1: TypeError: head is not a skeleton";
    QTest::newRow("bad vector") << "new KxVec3('a');" << "test.js:1: TypeError: KxVec3 takes three numbers";
    QTest::newRow("bad quaternion") << "new KxQuat(1, 2);" << "test.js:1: TypeError: KxQuat takes four numbers (x, y, z, w)";
    QTest::newRow("missing key") << "Scene.findNode('head').getXRotControl().getKeyTime(5);"
                                 << "test.js:1: RangeError: xRot has no key 5";
    QTest::newRow("time step") << "Scene.setTimeStep(0);" << "test.js:1: RangeError: the time step must be positive";
    QTest::newRow("rotation order") << "Scene.findNode('head').setRotationOrder('XXY');"
                                    << "test.js:1: RangeError: unknown rotation order \"XXY\"";
    QTest::newRow("selecting a vector") << "Scene.setPrimarySelection(new KxVec3(1, 2, 3));"
                                        << "test.js:1: TypeError: setPrimarySelection needs a node";
    QTest::newRow("origin from a number") << "Scene.findNode('head').setOrigin(5);"
                                          << "test.js:1: TypeError: setOrigin needs a KxVec3";
    QTest::newRow("bad figure") << "Scene.loadFigure('/nonexistent/figure.json');" << "test.js:1: Error: /nonexistent/figure.json";
    // Times beyond 32 bits would wrap to some other tick.
    const QString rot = QStringLiteral("Scene.findNode('head').getXRotControl()");
    // 4294967456 is 2^32 + 160, so cut to 32 bits it would silently become tick 160 and set a key
    // at frame 1.
    QTest::newRow("key time beyond 32 bits") << rot + ".setValue(1, 4294967456);"
                                             << "test.js:1: RangeError: time 4294967456 lies outside the tick range";
    // One below the smallest 32-bit value, -2147483648. It goes through getValue() to show that
    // reading checks the time just as setting does.
    QTest::newRow("key time below the range") << rot + ".getValue(-2147483649);"
                                              << "test.js:1: RangeError: time -2147483649 lies outside";
    // A time that is not finite is a TypeError, as with Infinity in deleteKeys() below. A finite
    // time outside the tick range is a RangeError instead.
    QTest::newRow("time not a number") << "Scene.setTime(NaN);" << "test.js:1: TypeError: a time must be a finite number";
    // The frame number itself fits in 32 bits; it is the product 20000000 * 160 = 3200000000 that
    // does not, so the check has to come after scaling or use a wider type.
    QTest::newRow("frame overflows") << "Scene.setFrame(20000000);"
                                     << "test.js:1: RangeError: time of frame 20000000 lies outside";
    QTest::newRow("range end") << "Scene.setPlayRange(0, 1e10);" << "test.js:1: RangeError: time 10000000000 lies outside";
    QTest::newRow("deleting keys") << rot + ".deleteKeys(0, Infinity);" << "test.js:1: TypeError: a time must be";
    QTest::newRow("value NaN") << rot + ".setValue(NaN);" << "test.js:1: RangeError: NaN is not a value a property can hold";
    QTest::newRow("value text") << rot + ".setValue('abc', 0);"
                                << "test.js:1: TypeError: a property value must be a number, not abc";
    // 1e39 is a valid script number but exceeds the largest float, about 3.4e38, so narrowing it
    // would store infinity.
    QTest::newRow("value beyond a float") << rot + ".setStaticValue(1e39);"
                                          << "test.js:1: RangeError: 1e+39 is not a value a property can hold";
    QTest::newRow("origin not finite") << "Scene.findNode('head').setOrigin(new KxVec3(0, Infinity, 0));"
                                       << "test.js:1: RangeError: an origin must have finite components";
    // One line break comes before the NUL, so the reported line is 2. The throw after it would
    // give a different message if the script ran to its end.
    QTest::newRow("NUL in the code") << QStringLiteral("var a = 1;\nvar b = 2;%1\nthrow 'never reached';").arg(QChar(0))
                                     << "test.js:2: the script contains a NUL character";
}

void TestKxScriptEngine::errors()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    KxScriptEngine engine;
    QString error;
    QVERIFY(!engine.runCode(code, QStringLiteral("test.js"), &error));
    QVERIFY2(error.startsWith(expected), qPrintable(error));
    // The engine stays usable.
    QVERIFY(engine.runCode(QStringLiteral("1"), QString(), &error));
}

// Each row is an expression that yields a host object, written with f as the selected figure. Add
// a row here when scripts gain a new way to get hold of one.
void TestKxScriptEngine::hostObjectsCannotBeDeleted_data()
{
    QTest::addColumn<QString>("object");
    QTest::newRow("figure") << "f";
    QTest::newRow("bone") << "f.findBone('head')";
    QTest::newRow("control") << "f.findBone('head').getXRotControl()";
    QTest::newRow("extra property") << "f.findProperty('breathing')";
    QTest::newRow("object") << "f.getObject()";
    QTest::newRow("morph") << "f.getObject().findModifier('Smile')";
    QTest::newRow("morph channel") << "f.getObject().findModifier('Smile').getValueChannel()";
    QTest::newRow("scene") << "Scene";
    QTest::newRow("pane manager") << "MainWindow.getPaneMgr()";
    QTest::newRow("action manager") << "MainWindow.getActionMgr()";
    QTest::newRow("app") << "App";
    // Children by name would be a way around the guard.
    QTest::newRow("control as a child") << "f.findBone('head').xRot";
    QTest::newRow("control found as a child") << "f.findBone('head').findChild('xRot')";
    QTest::newRow("bone among the children") << "f.findChildren('head')[0]";
}

void TestKxScriptEngine::hostObjectsCannotBeDeleted()
{
    QFETCH(QString, object);
    KxScriptEngine engine;
    QString error;
    // Tries the deletion, then answers the type of deleteLater as seen from the script.
    // "undefined" means the object has no such method; "unreachable" means the expression gave no
    // object at all. The explicit null check is needed because typeof null is also 'object'.
    const QString code = QStringLiteral("var f = Scene.getPrimarySelection(); var o = %1;\n"
                                        "if (o && typeof o.deleteLater == 'function') o.deleteLater();\n"
                                        "typeof o == 'object' && o !== null ? typeof o.deleteLater : 'unreachable'")
                             .arg(object);
    const QScriptValue result = engine.evaluate(code, QStringLiteral("delete.js"));
    QVERIFY2(!engine.hasUncaughtException(), qPrintable(result.toString()));
    QVERIFY2(result.toString() == QLatin1String("undefined") || result.toString() == QLatin1String("unreachable"),
             qPrintable(result.toString()));
    // deleteLater() only posts an event, and no event loop runs here. Delivering the deferred
    // deletes now makes a deletion that slipped through take effect before the checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Everything is still there and whole.
    KxSkeleton *figure = qobject_cast<KxSkeleton *>(kxScene->getPrimarySelection());
    QVERIFY(figure);
    KxBone *head = figure->findBone(QStringLiteral("head"));
    QVERIFY(head && head->getXRotControl());
    QVERIFY(figure->getObject() && figure->getObject()->findModifier(QStringLiteral("Smile")));
    // Uses the same engine again, so its globals and the wrappers it handed out are exercised
    // after the attempt, not just the C++ objects.
    QVERIFY(engine.runCode(QStringLiteral("Scene.getPrimarySelection().findBone('head').getXRotControl().getValue();"
                                          "MainWindow.getPaneMgr().findPane('X'); App.usingInterface()"),
                           QString(), &error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// Builds a script the way saved tab state is written and runs it with no panes present. The calls
// in the block have no semicolons, so they parse only because addLine() ends each line with a
// newline.
void TestKxScriptEngine::stateScriptWithoutWindow()
{
    KxScript script;
    script.addLine(QStringLiteral("/*********************************************************************/"), 0);
    script.addLine(QStringLiteral("// Sway Tab State:\n"), 0);
    script.addLine(QStringLiteral("var o_swayPane = MainWindow.getPaneMgr().findPane( \"KxSwayPane\" );"), 0);
    script.addLine(QStringLiteral("if( o_swayPane != undefined ) {"), 0);
    script.addLine(QStringLiteral("o_swayPane.setPlayAudio( true )"), 1);
    script.addLine(QStringLiteral("o_swayPane.setFillFrames( false )"), 1);
    script.addLine(QStringLiteral("o_swayPane.setExtendFrames( false )"), 1);
    script.addLine(QStringLiteral("}\n"), 0);
    KxScriptEngine engine;
    QString error;
    QVERIFY2(engine.runCode(script.getText(), QStringLiteral("state.js"), &error), qPrintable(error));
}

// Labels lose their & mnemonic marker, so '&Yes' is offered and clicked as "Yes". An empty label
// adds no button, and a box given no labels gets "OK". The result is the index of the clicked
// button, so "No" in Yes, No, Cancel gives 1, and closing the box gives 0.
void TestKxScriptEngine::printAndMessages_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("scripted");
    QTest::addColumn<QString>("click");  // empty: the box is closed
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("result");

    QTest::newRow("warning") << "MessageBox.warning('Nothing selected.', 'Selection Error', '&OK', '')" << true
                             << "OK" << "Selection Error" << "Nothing selected." << QStringList{"OK"} << 0;
    QTest::newRow("question, second of three") << "MessageBox.question('Save first?', 'Sway', '&Yes', '&No', 'Cancel')"
                                               << true << "No" << "Sway" << "Save first?"
                                               << QStringList{"Yes", "No", "Cancel"} << 1;
    QTest::newRow("information without buttons") << "MessageBox.information('Done.')" << true << "OK" << ""
                                                 << "Done." << QStringList{"OK"} << 0;
    QTest::newRow("closed") << "MessageBox.question('Go on?', 'Sway', 'Yes', 'No')" << true << "" << "Sway"
                            << "Go on?" << QStringList{"Yes", "No"} << 0;
    // No window and nobody answering: standard error, and the first button.
    QTest::newRow("headless") << "MessageBox.question('Go on?', 'Sway', 'Yes', 'No')" << false << "" << ""
                              << "" << QStringList() << 0;
}

void TestKxScriptEngine::printAndMessages()
{
    QFETCH(QString, call);
    QFETCH(bool, scripted);
    QFETCH(QString, click);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(QStringList, buttons);
    QFETCH(int, result);

    std::unique_ptr<KxScriptedDialogs> dialogs;
    if (scripted) {
        // Must exist, with its answer queued, before the script runs, because the script opens the
        // box and waits for the result in the middle of runCode(). The headless row leaves the
        // pointer null.
        dialogs.reset(new KxScriptedDialogs);
        *dialogs << (click.isEmpty() ? KxDialogAnswer::cancel() : KxDialogAnswer::click(click));
    }
    KxScriptEngine engine;
    QSignalSpy printed(&engine, &KxScriptEngine::printed);
    QString error;
    // The first print checks that arguments of different types are joined by single spaces. The
    // second wraps the message box call, so its return value arrives as a second printed signal.
    QVERIFY2(engine.runCode(QStringLiteral("print('x =', 1.5, true); print(%1);").arg(call), QString(), &error),
             qPrintable(error));
    QCOMPARE(printed.size(), 2);
    QCOMPARE(printed.at(0).at(0).toString(), QStringLiteral("x = 1.5 true"));
    QCOMPARE(printed.at(1).at(0).toString(), QString::number(result));
    if (!dialogs)
        return;
    QCOMPARE(dialogs->unexpected, 0);
    QCOMPARE(dialogs->requests.size(), 1);
    const KxDialogRequest &request = dialogs->requests.first();
    QCOMPARE(request.kind, KxDialogRequest::Message);
    QCOMPARE(request.caption, caption);
    QCOMPARE(request.text, text);
    QCOMPARE(request.buttons, buttons);
}

// addCode() adds text as it stands, while addLine() puts one tab per indent level in front and a
// newline behind. A negative indent such as -3 counts as none, as the last closing brace shows.
void TestKxScriptEngine::scriptText()
{
    KxScript script(QStringLiteral("state"));
    QCOMPARE(script.getName(), QStringLiteral("state"));
    script.addCode(QStringLiteral("function f(){\n"));
    script.addLine(QStringLiteral("if( x ){"), 1);
    script.addLine(QStringLiteral("y();"), 2);
    script.addLine(QStringLiteral("}"), 1);
    script.addLine(QStringLiteral("}"), -3);
    QCOMPARE(script.getText(), QStringLiteral("function f(){\n\tif( x ){\n\t\ty();\n\t}\n}\n"));
}

void TestKxScriptEngine::scriptFiles_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("text") << int(KxScript::TextFile);
    QTest::newRow("compressed") << int(KxScript::CompressedFile);
}

// Both modes must read back as the same text, so readFile() undoes the compression. What comes
// back is the saved script under two comment lines, the second being the title given to
// saveToFile().
void TestKxScriptEngine::scriptFiles()
{
    QFETCH(int, mode);
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("preset.js"));
    KxScript script;
    script.addLine(QStringLiteral("var where = getScriptFileName();"), 0);
    script.addLine(QStringLiteral("Scene.findNode('head').getXPosControl().setStaticValue(0.25);"), 0);
    QCOMPARE(script.saveToFile(fileName, mode, QStringLiteral("Sway Preset")), int(KxScript::Saved));

    QString text, error;
    QVERIFY2(KxScript::readFile(fileName, &text, &error), qPrintable(error));
    QCOMPARE(text, QStringLiteral("// Posewright Script\n// Sway Preset\n") + script.getText());
    KxScriptEngine engine;
    QVERIFY2(engine.runFile(fileName, &error), qPrintable(error));
    // The variable outlives runFile() in the engine's global object. It must hold the absolute
    // path, whatever form the name had when passed in.
    QCOMPARE(engine.globalObject().property(QStringLiteral("where")).toString(), QFileInfo(fileName).absoluteFilePath());
    QCOMPARE(kxScene->findNode(QStringLiteral("head"))->getXPosControl()->getStaticValue(), 0.25f);
}

void TestKxScriptEngine::scriptFileErrors()
{
    QTemporaryDir dir;
    KxScript script;
    script.addLine(QStringLiteral("1;"));
    // Mode 7 is neither of the two file kinds. Modes travel as plain int, so the compiler cannot
    // reject it and saveToFile() has to.
    QCOMPARE(script.saveToFile(dir.filePath(QStringLiteral("a.js")), 7, QString()), int(KxScript::BadMode));
    // The parent folders do not exist and saving does not create them.
    QCOMPARE(script.saveToFile(dir.filePath(QStringLiteral("no/such/a.js")), KxScript::TextFile, QString()),
             int(KxScript::OpenFailed));

    KxScriptEngine engine;
    QString error;
    QVERIFY(!engine.runFile(dir.filePath(QStringLiteral("missing.js")), &error));
    QVERIFY2(error.contains(QStringLiteral("missing.js: cannot open")), qPrintable(error));
    const QString damaged = dir.filePath(QStringLiteral("damaged.js"));
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The marker line makes the reader treat the rest as compressed, so the failure must come from
    // unpacking and not from running the bytes as script text.
    file.write("// Posewright compressed script\nnot zlib at all");
    file.close();
    QVERIFY(!engine.runFile(damaged, &error));
    QVERIFY2(error.contains(QStringLiteral("compressed script is damaged")), qPrintable(error));
}

// All sizes are set against the 1 MiB limit the test installs. Messages leave out the folder,
// because the error starts with the full path of a temporary file.
void TestKxScriptEngine::hostileScriptFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("sparseSize");  // grow the file to this size with a hole
    QTest::addColumn<QString>("message");
    const QByteArray marker("// Posewright compressed script\n");
    // Joined from pieces because a QByteArray made from a C string literal would end at the NUL.
    const QByteArray withNul = QByteArray("var a = 1;\nvar b = 2;") + '\0' + QByteArray("\nthrow 'never reached';");
    const QByteArray oneMiB = QByteArray(1 << 20, ' ');
    // qCompress() puts the unpacked length in front as four big-endian bytes. Overwriting them
    // with 0, 0, 0, 10 makes 2 MiB of data claim to be 10 bytes, so a reader that trusted the
    // header would let it through; the limit has to hold for the bytes that really come out.
    QByteArray lying = qCompress(oneMiB + oneMiB);
    lying[0] = 0;
    lying[1] = 0;
    lying[2] = 0;
    lying[3] = 10;
    QTest::newRow("NUL in text") << withNul << qint64(0) << "s.js:2: the script contains a NUL character";
    QTest::newRow("NUL in compressed text") << marker + qCompress(withNul) << qint64(0)
                                            << "s.js:2: the script contains a NUL character";
    QTest::newRow("inflates past the limit") << marker + qCompress(oneMiB + ' ') << qint64(0)
                                             << "s.js: the script is larger than 1 MiB";
    QTest::newRow("inflates past the limit, length says small") << marker + lying << qint64(0)
                                                                << "s.js: the script is larger than 1 MiB";
    // One byte over the limit. The hole reads back as zeros, so expecting the size message also
    // fixes the order: size is checked before the search for NUL characters.
    QTest::newRow("text past the limit") << QByteArray("1;") << qint64((1 << 20) + 1)
                                         << "s.js: the script is larger than 1 MiB";
    // The kept 100 bytes still state a length of exactly 1 MiB, which the limit allows, so the
    // refusal must come from the incomplete stream.
    QTest::newRow("compressed stream cut short") << marker + qCompress(oneMiB).left(100) << qint64(0)
                                                 << "s.js: compressed script is damaged";
}

// Scripts that would run only in part, or inflate without end, are refused.
void TestKxScriptEngine::hostileScriptFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, sparseSize);
    QFETCH(QString, message);
    KxScript::setMaxScriptBytes(1 << 20);
    // The limit is static and shared by the whole process. The guard restores it even when a
    // failed QVERIFY returns early; otherwise later tests would run under the small limit.
    const auto restore = qScopeGuard([] { KxScript::setMaxScriptBytes(KxScript::MaxScriptBytes); });
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("s.js"));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    if (sparseSize)
        QVERIFY(file.resize(sparseSize));
    file.close();
    KxScriptEngine engine;
    QString error;
    QVERIFY(!engine.runFile(fileName, &error));
    QVERIFY2(error.endsWith(message), qPrintable(error));
    // The rows with a NUL assign a in their first line, before the bad character. Its absence
    // proves that the script was refused as a whole and not run up to that point.
    QVERIFY(!engine.globalObject().property(QStringLiteral("a")).isValid());
}

// A script that outgrows the limit while built is refused when saved, and
// the file it would replace is kept.
void TestKxScriptEngine::scriptTooLargeToSave()
{
    // Set before the script is built, because the limit already applies while lines are being
    // added.
    KxScript::setMaxScriptBytes(1 << 20);
    const auto restore = qScopeGuard([] { KxScript::setMaxScriptBytes(KxScript::MaxScriptBytes); });
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("big.js"));
    KxScript script;
    script.addLine(QStringLiteral("var old = 1;"));
    QCOMPARE(script.saveToFile(fileName, KxScript::TextFile, QString()), int(KxScript::Saved));
    const QByteArray old = KxTestSupport::fileBytes(fileName);
    const QString line(1000, QLatin1Char('x'));
    // Each line takes 1002 characters with its tab and newline, so 1100 of them make 1102200, past
    // the limit of 1048576. The limit is crossed at about the 1047th line; from then on the script
    // is marked too large and its text stops short of the limit.
    for (int i = 0; i < 1100; ++i)
        script.addLine(line, 1);
    QVERIFY(script.isTooLarge());
    QVERIFY(script.getText().size() <= 1 << 20);
    // Repeated letters would compress to a tiny file, yet the save is refused: the limit concerns
    // the script text, not the size on disk.
    QCOMPARE(script.saveToFile(fileName, KxScript::CompressedFile, QString()), int(KxScript::TooLarge));
    QCOMPARE(KxTestSupport::fileBytes(fileName), old);
    script.clear();
    QVERIFY(!script.isTooLarge());
}

// The 20 short lines come to a few hundred bytes, which can sit in a buffer until the file is
// committed. The 5000 lines are over 80000 bytes, so there writing can fail earlier. Both paths
// must report the failure.
void TestKxScriptEngine::scriptSaveOnFullDisk_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("lines");
    QTest::newRow("text, smaller than a write buffer") << int(KxScript::TextFile) << 20;
    QTest::newRow("text, larger") << int(KxScript::TextFile) << 5000;
    QTest::newRow("compressed") << int(KxScript::CompressedFile) << 20;
}

// A write that fails on a full disk, even one that fails only when the
// file is committed, says so and keeps the old file.
void TestKxScriptEngine::scriptSaveOnFullDisk()
{
    QFETCH(int, mode);
    QFETCH(int, lines);
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("state.js"));
    KxScript script;
    for (int i = 0; i < lines; ++i)
        script.addLine(QStringLiteral("var v%1 = %1;").arg(i));
    QCOMPARE(script.saveToFile(fileName, mode, QString()), int(KxScript::Saved));
    const QByteArray old = KxTestSupport::fileBytes(fileName);
    // Makes the new content differ from the saved one, so the comparison with the old bytes below
    // can tell a kept file from a replaced one.
    script.addLine(QStringLiteral("var more = 1;"));
    int result = -1;
    {
        // The limit lasts as long as this object. The result is stored and compared after the
        // block, so that the checks and their output are not subject to it.
        KxTestSupport::FileSizeLimit full(0);
        QVERIFY(full.isActive());
        result = script.saveToFile(fileName, mode, QString());
    }
    QCOMPARE(result, int(KxScript::WriteFailed));
    QCOMPARE(KxTestSupport::fileBytes(fileName), old);
    // Only the original file may remain. Hidden files are counted too, so a leftover temporary
    // file would be noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// The dialog a preset builds, run as a preset runs without a window: the
// widgets are made, nothing is shown, the dialog answers "rejected" and the
// settings keep the options.
void TestKxScriptEngine::presetDialogWithoutWindow()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("preset.js"));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The js delimiter is needed because the script contains a closing parenthesis followed by a
    // quote, which would end a plain raw string. The version comment on the first line is also
    // test data: g_oFILE.version() is expected to answer 2.1 from it.
    file.write(R"js(// Version: 2.1
var g_oFILE = new KxFile(getScriptFileName());
var name = g_oFILE.baseName() + "." + g_oFILE.extension();
var settings = new KxSettingsHelper;
var key = new KxStringHelper().removeBlanks("Sway Preset") + "cbAction";
var dlg = new KxDialog("Sway Preset (" + name + ")");
var tabs = new KxTabWidget;
var page = new KxWidget;
var group = new KxGroupBox("Action :");
var combo = new KxComboBox;
combo.addItems(["Add to Layers", "Replace All Layers"]);
group.addWidget(combo);
var fromList = new KxGroupBox("From List :");
fromList.checkable = true;
fromList.checked = false;
var list = new KxListView;
list.setColumns(["Index", "Name"]);
list.setSortColumn(0);
list.addCheckItem(["0", "Layer 1"], true);
list.addCheckItem(["1", "Layer 2"], false);
fromList.addWidget(list);
page.addWidget(group);
page.addWidget(fromList);
tabs.addPage(page, "Options");
var record = new KxCheckBox("Set &Preferred Options on Accept");
tabs.addPage(record, "Preferences");
dlg.addWidget(tabs);
var accept = dlg.addButton("&Accept");
accept.toolTip = "Click to accept this dialog";
var accepted = false;
accept.clicked.connect(function() { accepted = true; });
combo.currentText = "Replace All Layers";
settings.setStringValue(key, combo.currentText);
var answer = dlg.exec();
var result = [answer, accepted, settings.getStringValue(key, "none"), tabs.getCount(), tabs.getTabText(1),
              list.getItemCount(), list.isItemChecked(0), list.isItemChecked(1), name, g_oFILE.version(),
              g_oFILE.size() > 0, new KxPresetHelper().getSelectedFigure().getName()].join("|");
)js");
    file.close();
    // Selects a bone instead of the figure, so the last field of the result, "Demo", shows that
    // getSelectedFigure() goes from a bone to the figure it belongs to.
    kxScene->setPrimarySelection(kxScene->findNode(QStringLiteral("head")));
    KxScriptEngine engine;
    QString error;
    QVERIFY2(engine.runFile(fileName, &error), qPrintable(error));
    // The fields follow the script's result array. The leading 0 and false go together: exec()
    // answered rejected, and the handler connected to the accept button did not run.
    QCOMPARE(engine.globalObject().property(QStringLiteral("result")).toString(),
             QStringLiteral("0|false|Replace All Layers|2|Preferences|2|true|false|preset.js|2.1|true|Demo"));
    // Scene is a host object but not a widget, so addWidget() has to check the type of its
    // argument and raise a script error.
    QVERIFY(!engine.runCode(QStringLiteral("new KxDialog().addWidget(Scene)"), QStringLiteral("w.js"), &error));
    QVERIFY2(error.contains(QStringLiteral("addWidget needs a widget")), qPrintable(error));
}

// Supplies main() and the application object, which must exist before the preset test can create
// widgets. The moc include has to follow the class because Q_OBJECT is used in a .cpp file.
QTEST_MAIN(TestKxScriptEngine)
#include "tst_kxscriptengine.moc"
