// The preset script's text: layer blocks, numbers, string literals, the
// comma rule of the layer-name list and property names.

#include "kxswaylayer.h"
#include "kxswaynodedata.h"
#include "kxswaypose.h"
#include "kxswaypresettemplates.h"
#include "kxswaypresetwriter.h"
#include "kxtestfigure.h"

#include "kxfloatproperty.h"
#include "kxmorph.h"
#include "kxscript.h"
#include "kxskeleton.h"

#include <QScriptEngine>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

// The tests build layers on a figure held in memory and check what the writer makes of them, both
// as exact text and, where behaviour matters, by giving that text to a QScriptEngine.
// newPoseKeepsFractions() works from the other side: there a script calls the layer.
class TestKxSwayPresetWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneLayerOnePose();
    void numbers_data();
    void numbers();
    void selectedLayers_data();
    void selectedLayers();
    void titlesReadBack_data();
    void titlesReadBack();
    void propertiesByName();
    void newPoseKeepsFractions();

private:
    // Joins the two halves that a preset consists of. The keys select layers by title, underscore
    // and position in the list, such as "Second_1" for the second one. The layers are only lent:
    // the caller keeps them alive during the call and deletes them afterwards.
    static QString script(const QList<KxSwayLayer *> &layers, const QStringList &keys);
};

namespace {

// The caller owns the result. Callers declare the figure before the layer, so that at the end of
// the test the layer, which points at the figure, is destroyed first.
KxSwayLayer *makeLayer(const QString &title, KxNode *node)
{
    auto *layer = new KxSwayLayer;
    layer->setTitle(title);
    layer->setNode(node);
    return layer;
}

}

QString TestKxSwayPresetWriter::script(const QList<KxSwayLayer *> &layers, const QStringList &keys)
{
    // The writer puts its text into this object, which is read only after both halves are written.
    // The names must come first: the layer blocks compare against the aLayerNames list that the
    // first half fills.
    KxScript out;
    KxSwayPresetWriter writer(out, layers, keys);
    writer.writeLayerNames();
    writer.writeCreateLayers();
    return out.getText();
}

void TestKxSwayPresetWriter::oneLayerOnePose()
{
    KxSkeleton figure(QStringLiteral("Figure"));
    std::unique_ptr<KxSwayLayer> layer(makeLayer(QStringLiteral("Layer 1"), &figure));
    // One coordinate with a fraction and one without, so that the line newPose( 12.5, 40 ) shows
    // both forms of a number.
    layer->addPose(new KxSwayPose(12.5f, 40.0f, &figure, false), false);

    const QString text = script({layer.get()}, {QStringLiteral("Layer 1_0")});
    // The fixed parts are taken from the templates themselves, so a change of their wording does
    // not break this test. The one layer is also the last, hence no comma after its name.
    const QString head = KxSwayPresetTemplates::userInterface() + QStringLiteral("\t\t\"Layer 1\"\n")
                         + KxSwayPresetTemplates::driver() + KxSwayPresetTemplates::createLayersHead();
    QVERIFY(text.startsWith(head));
    // The pose's node is the figure itself, so its block takes oNode directly and passes true to
    // findNodeData(). A bone's block looks different, see propertiesByName(). The two braces at
    // the end close what the templates opened.
    QCOMPARE(text.mid(head.size()),
             QStringLiteral("\t\t// Layer Section\n"
                            "\t\tif( aLayerNames[0] == \"Layer 1\" ){\n"
                            "\t\t\tvar oLayer = oSwayPane.addLayer( oNode, \"Layer 1\" );\n"
                            "\t\t\t// Pose Section\n"
                            "\t\t\tvar oPose = oLayer.newPose( 12.5, 40 );\n"
                            "\t\t\t// Node Data  Section\n"
                            "\t\t\tvar sNodeName = new String( \"Figure\" );\n"
                            "\t\t\tvar oNodeData = 0;\n"
                            "\t\t\tvar oCurrNode = 0;\n"
                            "\t\t\toCurrNode = oNode;\n"
                            "\t\t\toNodeData = oPose.findNodeData( sNodeName, true );\n"
                            "\t\t\tif( oNodeData && oCurrNode ){\n"
                            "\t\t\t\t// Bone Data Transform Section\n"
                            "\t\t\t\toNodeData.setPos( new KxVec3( 0, 0, 0 ) );\n"
                            "\t\t\t\toNodeData.setScale( new KxVec3( 1, 1, 1 ), 1 );\n"
                            "\t\t\t\toNodeData.setRot( new KxQuat( 0, 0, 0, 1 ) );\n"
                            "\t\t\t\t// Bone Data Property Section\n"
                            "\t\t\t}\n"
                            "\t\t\toPose.setImagePath(\"\");\n"
                            "\t\t\toPose.setImageScale(1);\n"
                            "\t\t\toLayer.addPose( oPose, false );\n"
                            "\t\t\toLayer.zoomToFit();\n"
                            "\t\t}\n"
                            "\t}\n"
                            "}\n"
                            "\n"));
    // The whole text is one valid script.
    QScriptEngine engine;
    // checkSyntax() parses without running anything, so none of the host's objects have to exist
    // in this engine.
    QVERIFY(engine.checkSyntax(text).state() == QScriptSyntaxCheckResult::Valid);
}

void TestKxSwayPresetWriter::numbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Six digits are kept and the seventh rounds: 0.1234567 becomes 0.123457.
    QTest::newRow("six significant digits") << 0.1234567 << "0.123457";
    QTest::newRow("small in exponent form") << 1e-07 << "1e-07";
    QTest::newRow("whole without decimals") << 100.0 << "100";
    // The number has eight digits before the point, more than the six that are kept, so the form
    // changes to 1.23457 times ten to the seventh.
    QTest::newRow("large in exponent form") << 12345678.0 << "1.23457e+07";
    QTest::newRow("negative") << -2.5 << "-2.5";
    // QString::number() would give "nan" and "inf", which a script reads as undeclared variables.
    // NaN and Infinity are the names the language knows.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "NaN";
    QTest::newRow("infinite") << -std::numeric_limits<double>::infinity() << "-Infinity";
}

void TestKxSwayPresetWriter::numbers()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(KxSwayPresetWriter::number(value), text);

    // The same number in a written line, and what the script reads back.
    KxSkeleton figure(QStringLiteral("Figure"));
    std::unique_ptr<KxSwayLayer> layer(makeLayer(QStringLiteral("L"), &figure));
    auto *pose = new KxSwayPose(0.0f, 0.0f, &figure, false);
    // The image scale carries the value because it stands alone in its written line and the line
    // can be searched for as a whole.
    pose->setImageScale(value);
    layer->addPose(pose, false);
    QVERIFY(script({layer.get()}, {QStringLiteral("L_0")}).contains(QStringLiteral("oPose.setImageScale(%1);").arg(text)));
    QScriptEngine engine;
    const double back = engine.evaluate(text).toNumber();
    // NaN is not equal to itself and needs its own check. A finite value is compared with its
    // six-digit form, not with the original: 12345678 is written as 1.23457e+07 and reads back as
    // 12345700.
    if (std::isnan(value))
        QVERIFY(std::isnan(back));
    else
        QCOMPARE(back, QString::number(value, 'g', 6).toDouble());
}

void TestKxSwayPresetWriter::selectedLayers_data()
{
    // "keys" is the selection handed to the writer, "names" the exact text expected in the name
    // list, and "blocks" the titles of the layers that get a block, in order.
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QStringList>("blocks");
    QTest::newRow("only the second") << QStringList{"Second_1"} << "\t\t\"Second\"\n" << QStringList{"Second"};
    // The comma depends on the layer's place among those given to the writer, not among those
    // selected. "First" is not the last of the two, so it keeps its comma even when it is written
    // alone.
    QTest::newRow("only the first") << QStringList{"First_0"} << "\t\t\"First\",\n" << QStringList{"First"};
    QTest::newRow("both") << QStringList{"First_0", "Second_1"} << "\t\t\"First\",\n\t\t\"Second\"\n"
                          << QStringList{"First", "Second"};
    // Neither key fits: "Second" stands at index 1, so "Second_0" has the wrong index, and the
    // bare title has none.
    QTest::newRow("the title without its index") << QStringList{"Second_0", "Second"} << "" << QStringList{};
    QTest::newRow("none") << QStringList{} << "" << QStringList{};
}

void TestKxSwayPresetWriter::selectedLayers()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, names);
    QFETCH(QStringList, blocks);

    KxSkeleton figure(QStringLiteral("Figure"));
    std::unique_ptr<KxSwayLayer> first(makeLayer(QStringLiteral("First"), &figure));
    std::unique_ptr<KxSwayLayer> second(makeLayer(QStringLiteral("Second"), &figure));
    const QString text = script({first.get(), second.get()}, keys);

    const QString open = KxSwayPresetTemplates::userInterface();
    // The name list is whatever stands between the two templates. If the driver were not found,
    // close would be -1 and the check below would stop the test before mid() is used.
    const int close = text.indexOf(KxSwayPresetTemplates::driver());
    QVERIFY(text.startsWith(open) && close > 0);
    QCOMPARE(text.mid(open.size(), close - open.size()), names);

    // Blocks are numbered in the order written, from 0.
    for (int n = 0; n < blocks.size(); ++n) {
        // With only "Second" selected its block tests aLayerNames[0], although the layer has index
        // 1 in the list given to the writer. The number has to match the written name list.
        QVERIFY(text.contains(QStringLiteral("if( aLayerNames[%1] == \"%2\" ){").arg(n).arg(blocks.at(n))));
        QVERIFY(text.contains(QStringLiteral("oSwayPane.addLayer( oNode, \"%1\" );").arg(blocks.at(n))));
    }
    // The loop finds the expected blocks; this count rules out additional ones.
    QCOMPARE(text.count(QStringLiteral("// Layer Section")), blocks.size());

    QScriptEngine engine;
    // Evaluates the names as an array. The trailing comma left by "only the first" is harmless, as
    // ["First",] still has the length 1.
    const QScriptValue list = engine.evaluate(QLatin1Char('[') + names + QLatin1Char(']'));
    QCOMPARE(list.property(QStringLiteral("length")).toInt32(), blocks.size());
}

void TestKxSwayPresetWriter::titlesReadBack_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("quote and backslash") << QStringLiteral("My \"best\" C:\\poses");
    // A raw line end inside a quoted string is a syntax error in a script, so these must be
    // written as escapes.
    QTest::newRow("line break, return, tab") << QStringLiteral("one\ntwo\r\nthree\tfour");
    QTest::newRow("other control characters") << QString::fromUtf16(u"bell\u0007 nul\u0000 del\u007f next\u0085");
    // ECMAScript of this generation counts U+2028 and U+2029 as line ends as well, so unescaped
    // they would break the literal just like a newline.
    QTest::newRow("line and paragraph separators") << QString::fromUtf16(u"a\u2028b\u2029c");
    // ECMAScript 3 lets format characters vanish from the source text before it is parsed. Written
    // raw, they could be missing from the title that is read back.
    QTest::newRow("format characters") << QString::fromUtf16(u"bom\ufeff zwsp\u200b shy\u00ad rlm\u200f");
    // Half of a surrogate pair has no UTF-8 form and would be replaced when the script is saved.
    QTest::newRow("a lone surrogate") << QString::fromUtf16(u"x\xd800y");
    // The emoji takes two QChars, a high and a low surrogate. Together they are valid and must not
    // be mistaken for the lone one above.
    QTest::newRow("letters beyond the BMP") << QString::fromUtf16(u"smile \U0001F600 \u00e9t\u00e9");
    // With its quotes unescaped, this title would close the string and the call, and print() would
    // run as a statement of its own.
    QTest::newRow("looks like code") << QStringLiteral("\" ); print(\"owned\"); //");
}

void TestKxSwayPresetWriter::titlesReadBack()
{
    QFETCH(QString, title);
    KxSkeleton figure(QStringLiteral("Figure"));
    std::unique_ptr<KxSwayLayer> layer(makeLayer(title, &figure));
    auto *pose = new KxSwayPose(1.0f, 2.0f, &figure, false);
    // The title serves as the image path too, so one run checks three places that hold a literal:
    // the name list, addLayer() and setImagePath().
    pose->setImagePath(title);
    layer->addPose(pose, false);
    const QString text = script({layer.get()}, {KxSwayPresetWriter::layerKey(title, 0)});

    // Nothing inside the literal can end it, end its line, or fail to be
    // written as UTF-8.
    const QString literal = KxSwayPresetWriter::literal(title);
    for (int i = 0; i < literal.size(); ++i) {
        const QChar c = literal.at(i);
        // Steps over a complete pair in one go. A surrogate that reaches the check below therefore
        // has no partner.
        if (c.isHighSurrogate() && i + 1 < literal.size() && literal.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7f && c.unicode() != 0x2028 && c.unicode() != 0x2029
                     && !c.isSurrogate(),
                 qPrintable(literal));
    }
    QVERIFY(text.contains(QStringLiteral("if( aLayerNames[0] == %1 ){").arg(literal)));

    // Run what the blocks run, with stand-ins that record the calls.
    QScriptEngine engine;
    const QString head = KxSwayPresetTemplates::userInterface();
    const QString names = text.mid(head.size(), text.indexOf(KxSwayPresetTemplates::driver()) - head.size());
    // The body runs to the end of the text and so includes the two braces that close the driver's
    // code. The harness opens a function and an if block to give them something to close.
    const QString body = text.mid(text.indexOf(QStringLiteral("\t\t// Layer Section")));
    // findNodeData() returns 0, so the node branch is skipped and empty KxVec3 and KxQuat are
    // enough. The last expression, seen, becomes the result of evaluate(). Both texts go into a
    // single arg() call, which does not search the inserted text again, so a title containing a
    // percent sign and a digit would stay as it is.
    const QString harness = QStringLiteral(
        "var seen = {};\n"
        "function KxVec3(){} function KxQuat(){}\n"
        "var oNode = {};\n"
        "var oSwayPane = { addLayer: function( n, t ){ seen.layer = t; return {\n"
        "  newPose: function(){ return { findNodeData: function(){ return 0; },\n"
        "    setImagePath: function( p ){ seen.image = p; }, setImageScale: function(){} }; },\n"
        "  addPose: function(){}, zoomToFit: function(){} }; } };\n"
        "var aLayerNames = [\n%1];\n"
        "seen.name = aLayerNames[0];\n"
        "(function(){ if( true ){\n%2)();\n"
        "seen;\n").arg(names, body);
    const QScriptValue seen = engine.evaluate(harness);
    QVERIFY2(!engine.hasUncaughtException(), qPrintable(seen.toString()));
    // Comparing whole strings also proves that the block's own condition held: seen.layer is set
    // only if the name in the list equals the literal in the if.
    QCOMPARE(seen.property(QStringLiteral("name")).toString(), title);
    QCOMPARE(seen.property(QStringLiteral("layer")).toString(), title);
    QCOMPARE(seen.property(QStringLiteral("image")).toString(), title);
}

void TestKxSwayPresetWriter::propertiesByName()
{
    KxTestFigure f = KxTestSupport::makeTestFigure();
    // The struct holds plain pointers, so the figure needs an owner here. It is declared before
    // the layer in order to outlive it.
    std::unique_ptr<KxSkeleton> owner(f.figure);
    std::unique_ptr<KxSwayLayer> layer(makeLayer(QStringLiteral("Layer 1"), f.figure));
    auto *pose = new KxSwayPose(0.0f, 0.0f, f.figure, false);
    // Node list: Hip, Chest, Figure.
    KxSwayNodeData *figureData = pose->getNodeData(2);
    // A morph's strength is a property of the morph, not of the figure, yet it is expected in the
    // script under the morph's name.
    figureData->setPropertyValue(f.smile->getValueChannel(), 0.25);
    figureData->setPropertyValue(f.blink, 0.75);
    // A property the node no longer counts among its pose properties.
    figureData->setPropertyValue(f.secret, 0.5);
    pose->getNodeData(1)->setPropertyValue(f.curl, -1.5);
    // The squares of these parts add up to 0.95, so this is not a unit quaternion. The text below
    // expects the four numbers exactly as given, without normalising.
    pose->getNodeData(1)->setRot(KxQuat(0.1, 0.2, 0.3, 0.9));
    layer->addPose(pose, false);

    const QString text = script({layer.get()}, {QStringLiteral("Layer 1_0")});
    QVERIFY(text.contains(QStringLiteral("\t\t\t\toNodeData.addPropVal( oCurrNode, \"Smile\", 0.25 );\n")));
    QVERIFY(text.contains(QStringLiteral("\t\t\t\toNodeData.addPropVal( oCurrNode, \"Blink\", 0.75 );\n")));
    QVERIFY(!text.contains(QStringLiteral("\"Secret\"")));
    // The three are Smile, Blink and Curl. Frown and Brow are pose properties too, but no value
    // was set for them and they get no line.
    QCOMPARE(text.count(QStringLiteral("addPropVal")), 3);

    // A bone is found on the target figure by name; the figure by the
    // top-level rule.
    const QString chest = QStringLiteral("\t\t\tvar sNodeName = new String( \"Chest\" );\n"
                                         "\t\t\tvar oNodeData = 0;\n"
                                         "\t\t\tvar oCurrNode = 0;\n"
                                         "\t\t\tif( oNode.inherits(\"KxSkeleton\") ){\n"
                                         "\t\t\t\toCurrNode = oNode.findBone( sNodeName );\n"
                                         "\t\t\t}\n"
                                         "\t\t\toNodeData = oPose.findNodeData( sNodeName );\n"
                                         "\t\t\tif( oNodeData && oCurrNode ){\n"
                                         "\t\t\t\t// Bone Data Transform Section\n"
                                         "\t\t\t\toNodeData.setPos( new KxVec3( 0, 0, 0 ) );\n"
                                         "\t\t\t\toNodeData.setScale( new KxVec3( 1, 1, 1 ), 1 );\n"
                                         "\t\t\t\toNodeData.setRot( new KxQuat( 0.1, 0.2, 0.3, 0.9 ) );\n"
                                         "\t\t\t\t// Bone Data Property Section\n"
                                         "\t\t\t\toNodeData.addPropVal( oCurrNode, \"Curl\", -1.5 );\n"
                                         "\t\t\t}\n");
    QVERIFY(text.contains(chest));
    // Hip, Chest and Figure have one section each. ChestMirror follows Chest and has no node data
    // of its own.
    QCOMPARE(text.count(QStringLiteral("// Node Data  Section")), 3);
    QVERIFY(!text.contains(QStringLiteral("\"ChestMirror\"")));
}

void TestKxSwayPresetWriter::newPoseKeepsFractions()
{
    KxTestFigure f = KxTestSupport::makeTestFigure();
    std::unique_ptr<KxSkeleton> owner(f.figure);
    std::unique_ptr<KxSwayLayer> layer(makeLayer(QStringLiteral("Layer 1"), f.figure));
    // newPose() returns this pointer type to the script engine, which can convert it only once the
    // type is registered under its name.
    qRegisterMetaType<KxSwayPose *>("KxSwayPose*");
    QScriptEngine engine;
    // newQObject() leaves ownership with C++ by default, so the engine does not delete the layer
    // that the unique_ptr holds.
    engine.globalObject().setProperty(QStringLiteral("oLayer"), engine.newQObject(layer.get()));
    for (const auto &c : {std::make_pair(QStringLiteral("12.5, 40"), QPointF(12.5, 40)),
                          std::make_pair(QStringLiteral("-0.25, 7.75"), QPointF(-0.25, 7.75)),
                          std::make_pair(QStringLiteral("3, -7"), QPointF(3, -7))}) {
        const QScriptValue value = engine.evaluate(QStringLiteral("oLayer.newPose( %1 )").arg(c.first));
        QVERIFY2(!engine.hasUncaughtException(), qPrintable(value.toString()));
        // newPose() only makes a pose and does not put it on the layer, as the count of 0 below
        // shows. The test therefore deletes it.
        std::unique_ptr<KxSwayPose> pose(qobject_cast<KxSwayPose *>(value.toQObject()));
        QVERIFY(pose);
        QCOMPARE(QPointF(pose->getX(), pose->getY()), c.second);
        QCOMPARE(pose->getNumNodeData(), 3);
        QCOMPARE(layer->getNumPoses(), 0);
    }
}

QTEST_MAIN(TestKxSwayPresetWriter)
#include "tst_kxswaypresetwriter.moc"
