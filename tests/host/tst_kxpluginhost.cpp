/*
 * Tests the plug-in host from loading a library to using its classes in scripts. initTestCase
 * creates one script engine, then loads the test plug-in into the process-wide manager, and the
 * later tests read that shared state. They check GUID parsing, the plug-in's definition and
 * factories, the refusal of unusable libraries, and construction and conversion of plug-in objects
 * in engines made before and after the load. Objects made by scripts are not deleted by the
 * engine, so each test takes them over itself.
 */
#include "hosttestutil.h"

#include "kxclassfactory.h"
#include "kxguid.h"
#include "kxplugin.h"
#include "kxpluginmgr.h"
#include "kxscriptengine.h"

#include <QFile>
#include <QScriptEngine>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Qt Test runs the private slots in the order of their declaration, with initTestCase first; a
// slot ending in _data supplies the rows for the slot it is named after.
class TestKxPluginHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void guids_data();
    void guids();
    void definition();
    void factories();
    void refusesLibrary_data();
    void refusesLibrary();
    void scriptConstructor();
    void wrongClassConvertsToNull();
    void secondEngine();
    void engineMadeBeforeThePlugin();

private:
    // Created in initTestCase and kept until engineMadeBeforeThePlugin uses it.
    std::unique_ptr<KxScriptEngine> m_earlyEngine;
};

void TestKxPluginHost::initTestCase()
{
    // Made before the plug-in arrives: it must still get its classes.
    m_earlyEngine.reset(new KxScriptEngine);
    // Proves that the class is absent before the load, so that finding a class in this engine
    // later must be the work of the load.
    QVERIFY(!m_earlyEngine->globalObject().property(QStringLiteral("KxTestLink")).isValid());
    QVERIFY(loadHostTestPlugin());
}

void TestKxPluginHost::guids_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Parsing accepts either case and optional braces, while toString gives upper case without
    // braces.
    QTest::newRow("mixed case") << "89F86E80-ADA4-433a-97E4-0C349C8D3E34" << "89F86E80-ADA4-433A-97E4-0C349C8D3E34";
    QTest::newRow("braces") << "{2ce6d0da-9acf-4322-a86d-c40d6c75c386}" << "2CE6D0DA-9ACF-4322-A86D-C40D6C75C386";
    QTest::newRow("garbage") << "not a guid" << "";
    QTest::newRow("empty") << "" << "";
}

void TestKxPluginHost::guids()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const KxGUID guid = KxGUID::fromString(text);
    // An empty expected text stands for input that must give a null GUID.
    QCOMPARE(guid.isNull(), expected.isEmpty());
    if (!expected.isEmpty()) {
        QCOMPARE(guid.toString(), expected);
        QCOMPARE(KxGUID::fromBytes(guid.toBytes()), guid);
        QVERIFY(!guid.isLegacy());
    }
}

void TestKxPluginHost::definition()
{
    const QList<KxPlugin *> plugins = kxPluginMgr->getPlugins();
    QCOMPARE(plugins.size(), 1);
    const KxPlugin *plugin = plugins.first();
    QCOMPARE(plugin->getName(), QStringLiteral("Host Test"));
    QCOMPARE(plugin->getAuthor(), QStringLiteral("Sway developers"));
    // One byte for each part: 0x01020304 reads as 1.2.3.4.
    QCOMPARE(plugin->getVersionString(), QStringLiteral("1.2.3.4"));
    QCOMPARE(plugin->getVersionMajor(), 1);
    QCOMPARE(plugin->getVersionBuild(), 4);
    // One factory each for KxTestItem, KxTestLink and KxTestOther; a class added to the test
    // plug-in changes this count and the name list in factories().
    QCOMPARE(plugin->getNumClassFactories(), 3);
    QCOMPARE(kxPluginMgr->getPluginFileName(plugin), QFileInfo(hostTestPluginFile()).absoluteFilePath());

    KxPlugin sway(QStringLiteral("Sway"));
    sway.setVersion(0x01050818);
    // The parts are printed in decimal, so the last byte 0x18 becomes 24.
    QCOMPARE(sway.getVersionString(), QStringLiteral("1.5.8.24"));
    sway.setVersion(3, 0, 1, 61);
    // The four parts pack into 0x0300013D, since 61 is 0x3D.
    QCOMPARE(sway.getVersion(), quint32(KxSdkVersion));
}

void TestKxPluginHost::factories()
{
    QStringList names;
    for (KxClassFactory *factory : kxPluginMgr->getClassFactories())
        names.append(factory->className());
    // The factories add themselves during static initialisation, whose order across source files
    // is not fixed, so the names are sorted before comparing.
    names.sort();
    QCOMPARE(names, (QStringList{"KxTestItem", "KxTestLink", "KxTestOther"}));

    KxClassFactory *link = kxPluginMgr->findClassFactory(QStringLiteral("KxTestLink"));
    QVERIFY(link);
    QCOMPARE(link->metaObject()->className(), "KxTestLink");
    // Written in lower case here but in upper case where the factory is made: the lookup compares
    // the GUID's value, not its text.
    QCOMPARE(kxPluginMgr->findClassFactory(KxGUID::fromString(QStringLiteral("5b0e3a2c-7d41-4f1b-9c0a-1e2d3c4b5a69"))), link);

    const KxGUID legacy = KxGUID::fromLegacyClassID(0x20000001);
    QVERIFY(legacy.isLegacy());
    QCOMPARE(legacy.legacyClassID(), quint32(0x20000001));
    KxClassFactory *item = kxPluginMgr->findClassFactory(legacy);
    QVERIFY(item);
    QCOMPARE(item->className(), QStringLiteral("KxTestItem"));
    QVERIFY(!kxPluginMgr->findClassFactory(KxGUID::fromLegacyClassID(0x20000002)));
    QVERIFY(!kxPluginMgr->findClassFactory(QStringLiteral("KxNoSuchClass")));

    // The caller owns the created object, so the pointer deletes it at the end of the test.
    std::unique_ptr<QObject> made(kxPluginMgr->createObject(QStringLiteral("KxTestOther")));
    QVERIFY(made);
    QCOMPARE(made->metaObject()->className(), "KxTestOther");
    QVERIFY(!kxPluginMgr->createObject(QStringLiteral("KxNoSuchClass")));
}

void TestKxPluginHost::refusesLibrary_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("message");
    const QDir bad(QStringLiteral(HOST_BAD_PLUGIN_DIR));
    // Searches by part of the name because the prefix and suffix of a library differ between
    // platforms. Without a match it returns an empty string, which refusesLibrary() rejects at its
    // start.
    auto find = [&](const char *stem) {
        for (const QString &f : bad.entryList(QDir::Files)) {
            if (f.contains(QLatin1String(stem)))
                return bad.filePath(f);
        }
        return QString();
    };
    // The plug-in reports 0x0200000A, whose last byte 0x0A is printed as 10.
    QTest::newRow("other SDK version") << find("kxbadversionplugin") << "built for SDK version 2.0.0.10, this host provides 3.0.1.61";
    QTest::newRow("missing export") << find("kxnoexportplugin") << "does not export getPluginDefinition";
    // initTestCase has loaded this same file, so a second attempt must fail.
    QTest::newRow("already loaded") << hostTestPluginFile() << "already loaded";
    QTest::newRow("not a library") << QStringLiteral("%1/libnotaplugin.so").arg(QDir::tempPath()) << "cannot load plug-in";
    QTest::newRow("missing file") << QStringLiteral("/nonexistent/libnothing.so") << "cannot load plug-in";
}

void TestKxPluginHost::refusesLibrary()
{
    QFETCH(QString, fileName);
    QFETCH(QString, message);
    QVERIFY(!fileName.isEmpty());
    // This row's file is created here, just before the attempt to load it, so that the failure
    // comes from its content and not from its absence.
    if (fileName.contains(QLatin1String("notaplugin"))) {
        QFile text(fileName);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("this is text, not code\n");
    }
    // Taken before the attempt: a refused library must leave no factory behind, and the test
    // plug-in must remain the one plug-in listed.
    const int factories = kxPluginMgr->getClassFactories().size();
    QString error;
    QVERIFY(!kxPluginMgr->loadPlugin(fileName, &error));
    QVERIFY2(error.startsWith(fileName), qPrintable(error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(kxPluginMgr->getPlugins().size(), 1);
    QCOMPARE(kxPluginMgr->getClassFactories().size(), factories);
}

void TestKxPluginHost::scriptConstructor()
{
    KxScriptEngine engine;
    QString error;
    // Busy is read from the object itself, which works because the factory registers the enums of
    // the class on each wrapper it makes; the value 7 comes from KxTestLink::Mood.
    QVERIFY2(engine.runCode(QStringLiteral("var made = new KxTestLink; made.setLabel('made'); var busy = made.Busy;"),
                            QString(), &error), qPrintable(error));
    QObject *made = engine.globalObject().property(QStringLiteral("made")).toQObject();
    QVERIFY(made);
    std::unique_ptr<QObject> owner(made);  // Qt ownership: the script does not delete it
    QCOMPARE(made->metaObject()->className(), "KxTestLink");
    QCOMPARE(made->property("label").toString(), QStringLiteral("made"));
    QCOMPARE(engine.globalObject().property(QStringLiteral("busy")).toInt32(), 7);
    QVERIFY(engine.evaluate(QStringLiteral("made.inherits('KxBase') && !made.inherits('KxNode')")).toBool());
    QCOMPARE(KxClassFactory::s_ownership, QScriptEngine::QtOwnership);
}

void TestKxPluginHost::wrongClassConvertsToNull()
{
    KxScriptEngine engine;
    QString error;
    // The script conversion uses qobject_cast, so an object of another class reaches the slot as
    // null. addLink(other) then returns false and adds nothing, and setNextLink(item) returns
    // false and leaves next null.
    QVERIFY2(engine.runCode(QStringLiteral("var item = new KxTestItem; var other = new KxTestOther;"
                                           "var link = new KxTestLink;"
                                           "var wrong = item.addLink(other); var right = item.addLink(link);"
                                           "var nextWrong = link.setNextLink(item);"),
                            QString(), &error), qPrintable(error));
    // The order of these three matters. addLink made the item the parent of the link, and locals
    // are destroyed in reverse, so the link goes first and leaves its parent. If the item went
    // first, it would delete the link and the link's own pointer would delete it again.
    std::unique_ptr<QObject> item(engine.globalObject().property(QStringLiteral("item")).toQObject());
    std::unique_ptr<QObject> other(engine.globalObject().property(QStringLiteral("other")).toQObject());
    std::unique_ptr<QObject> link(engine.globalObject().property(QStringLiteral("link")).toQObject());
    QCOMPARE(engine.globalObject().property(QStringLiteral("wrong")).toBool(), false);
    QCOMPARE(engine.globalObject().property(QStringLiteral("right")).toBool(), true);
    QCOMPARE(engine.globalObject().property(QStringLiteral("nextWrong")).toBool(), false);
    QCOMPARE(item->property("linkCount").toInt(), 1);
    QVERIFY(!link->property("next").value<QObject *>());
}

void TestKxPluginHost::secondEngine()
{
    // The type is already registered at this point. The id belongs to the process, so making two
    // more engines must not change it.
    const int id = QMetaType::type("KxTestLink*");
    QVERIFY(id != QMetaType::UnknownType);
    KxScriptEngine first;
    KxScriptEngine second;
    QCOMPARE(QMetaType::type("KxTestLink*"), id);
    // The conversion functions belong to one engine, so each engine must show that it can pass a
    // link to a slot; ok would be false if b arrived as null.
    for (KxScriptEngine *engine : {&first, &second}) {
        QString error;
        QVERIFY2(engine->runCode(QStringLiteral("var a = new KxTestLink; var b = new KxTestLink; var ok = a.setNextLink(b);"),
                                 QString(), &error), qPrintable(error));
        std::unique_ptr<QObject> a(engine->globalObject().property(QStringLiteral("a")).toQObject());
        std::unique_ptr<QObject> b(engine->globalObject().property(QStringLiteral("b")).toQObject());
        QVERIFY(engine->globalObject().property(QStringLiteral("ok")).toBool());
        QCOMPARE(a->property("next").value<QObject *>(), b.get());
    }
}

void TestKxPluginHost::engineMadeBeforeThePlugin()
{
    QString error;
    // This engine existed before the load, so the constructor is there only if the load also
    // registered the classes with existing engines.
    QVERIFY2(m_earlyEngine->runCode(QStringLiteral("var early = new KxTestOther;"), QString(), &error), qPrintable(error));
    std::unique_ptr<QObject> early(m_earlyEngine->globalObject().property(QStringLiteral("early")).toQObject());
    QVERIFY(early);
    QCOMPARE(early->metaObject()->className(), "KxTestOther");
}

QTEST_MAIN(TestKxPluginHost)
#include "tst_kxpluginhost.moc"
