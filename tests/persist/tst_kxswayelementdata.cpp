// Layers, dots and records in real scene files: every section as written,
// round trips with and without posewright's window, the fix-ups after
// loading, and damaged files that must be refused with the open scene left
// as it was.

#include "kxswayelementdata.h"
#include "kxswaylayer.h"
#include "kxswaylayergroup.h"
#include "kxswaylayerview.h"
#include "kxswaynodedata.h"
#include "kxswaypane.h"
#include "kxswayplugin.h"
#include "kxswaypose.h"
#include "kxtestpaths.h"
#include "kxtestsupport.h"

#include "kxapplication.h"
#include "kxappwindow.h"
#include "kxbone.h"
#include "kxclassfactory.h"
#include "kxelementdata.h"
#include "kxfigureloader.h"
#include "kxfloatproperty.h"
#include "kxinfile.h"
#include "kxmorph.h"
#include "kxobject.h"
#include "kxoutfile.h"
#include "kxpanemgr.h"
#include "kxplugin.h"
#include "kxpluginmgr.h"
#include "kxscene.h"
#include "kxscenefile.h"
#include "kxskeleton.h"
#include "kxstyle.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QApplication>
#include <QDataStream>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

using Writer = std::function<void(KxOutFile *)>;

// Writes whatever a test wants in place of T's sections. Without Q_OBJECT
// it keeps T's class name, so the file names T and loading makes a real T.
template <class T>
class Crafted : public T
{
public:
    using T::T;
    // While this is empty the object saves itself as a normal T. Once set, it replaces T::save()
    // completely, so the file holds only the sections the writer names.
    Writer write;
    void save(KxOutFile *file) const override
    {
        if (write)
            write(file);
        else
            T::save(file);
    }
};

template <class T>
class TestFactory : public KxClassFactory
{
public:
    // Takes the class name from T's own meta-object, so T needs Q_OBJECT. The overload with a
    // parent ignores it, and both return a new T.
    explicit TestFactory(const KxGUID &guid) : KxClassFactory(&T::staticMetaObject, guid) {}
    QObject *createObject() override { return new T; }
    QObject *createObject(QObject *) override { return new T; }
};

// The data item an older plug-in left on figures.
class TestSpatialData : public KxElementData
{
    Q_OBJECT
public:
    // With its Q_OBJECT this class appears in files under its own name, so loading it needs the
    // factory that initTestCase() registers. Tests look the item up by the object name given here.
    TestSpatialData() : KxElementData(QStringLiteral("Spatial Data"), true) {}
};

QString number(double value)
{
    // Seventeen significant digits identify a double uniquely, so two equal texts mean two equal
    // values and the descriptions can be compared as strings.
    return QString::number(value, 'g', 17);
}

QString propertyName(const KxFloatProperty *p)
{
    // Loading creates new property objects, so pointers cannot be compared across a load. The
    // owner's name tells properties of the same name apart, as in "Smile.Smile".
    const KxBase *owner = p->getOwner();
    return (owner ? owner->objectName() + QLatin1Char('.') : QString()) + p->objectName();
}

// A loaded record holds its rotation at float precision.
QString rotation(const KxQuat &q)
{
    // Both sides of a comparison go through float here. A record that was never saved still holds
    // full doubles and would otherwise print other digits than its loaded copy.
    return QStringLiteral("%1 %2 %3 %4")
        .arg(number(float(q.x())), number(float(q.y())), number(float(q.z())), number(float(q.w())));
}

QStringList describeRecord(const KxSwayNodeData *r)
{
    // A missing record gets a line of its own, so an empty slot shows up as a difference instead
    // of a crash.
    if (!r)
        return {QStringLiteral("    (no record)")};
    QStringList lines;
    lines << QStringLiteral("    pos %1 %2 %3 scale %4 %5 %6 gen %7 rot %8")
                 .arg(number(r->getPos().x()), number(r->getPos().y()), number(r->getPos().z()),
                      number(r->getScale().x()), number(r->getScale().y()), number(r->getScale().z()),
                      number(r->getGenScale()), rotation(r->getRot()));
    // The map is keyed by property pointers, so its order depends on addresses and can change with
    // each load. Sorting the text makes the order stable.
    QStringList values;
    for (auto it = r->getPropertyValues().constBegin(); it != r->getPropertyValues().constEnd(); ++it)
        values << QStringLiteral("%1=%2").arg(propertyName(it.key()), number(it.value()));
    values.sort();
    lines << QStringLiteral("    values %1").arg(values.join(QLatin1Char(' ')));
    return lines;
}

QStringList describeLayers(const QList<KxSwayLayer *> &layers)
{
    // Turns layers into text, one line per layer, pose, record part and mask list, so that
    // QCOMPARE can compare whole object trees before and after a load. Nodes appear by name, since
    // their addresses change.
    QStringList lines;
    for (const KxSwayLayer *layer : layers) {
        lines << QStringLiteral("layer \"%1\" node %2").arg(layer->getTitle(),
                                                             layer->getNode() ? layer->getNode()->getName() : QString());
        for (KxSwayPose *pose : layer->getPoses()) {
            // The flags print as 0 or 1. fillGroup() searches this text for " disabled 1 " and "
            // legacy 1 ", spaces included, so a change of wording here has to be made there too.
            lines << QStringLiteral("  pose %1,%2 node %3 image \"%4\" scale %5 disabled %6 legacy %7 records %8")
                         .arg(number(pose->getX()), number(pose->getY()),
                              pose->getNode() ? pose->getNode()->getName() : QString(), pose->getImagePath(),
                              number(pose->getImageScale()))
                         .arg(pose->isDisabled())
                         .arg(pose->isLegacy())
                         .arg(pose->getNumNodeData());
            for (int i = 0; i < pose->getNumNodeData(); ++i)
                lines << describeRecord(pose->getNodeData(i));
        }
        QStringList masks;
        // Each entry is two digits, transform mask first and property mask second, so "10" means
        // the first is set and the second is not. The loop runs over the transform mask and
        // expects the property mask to be at least as long.
        for (int i = 0; i < layer->getTransformMask().size(); ++i)
            masks << QStringLiteral("%1%2").arg(int(layer->getTransformMask()[i])).arg(int(layer->getPropertyMask()[i]));
        lines << QStringLiteral("  masks %1").arg(masks.join(QLatin1Char(' ')));
    }
    return lines;
}

KxSwayElementData *swayData(KxNode *node)
{
    // Gives null for a null node, for a node without the item and for an item of another class, so
    // callers can check the result with a single QVERIFY.
    return node ? qobject_cast<KxSwayElementData *>(node->findDataItem(QStringLiteral("SwayData"))) : nullptr;
}

// What the open scene holds of Sway: every node with its held layers.
QStringList describeScene()
{
    QStringList lines;
    for (KxNode *node : kxScene->getNodes()) {
        // Bones carry no Sway item, which roundTripInWindow() checks on the hip; listing them
        // would only lengthen the text.
        if (node->inherits("KxBone"))
            continue;
        QStringList items;
        // The names are listed in the order the node holds them, so an item that was added,
        // dropped or moved by a load changes the text.
        for (int d = 0; d < node->getNumDataItems(); ++d)
            items << node->getDataItem(d)->objectName();
        lines << QStringLiteral("node %1 items %2").arg(node->getName(), items.join(QLatin1Char(',')));
        if (KxSwayElementData *item = swayData(node))
            lines << describeLayers(item->getLayers());
    }
    return lines;
}

// A layer group as the window shows it: layers, view geometry and tabs.
QStringList describeGroup(const KxSwayLayerGroup *group)
{
    // The group hands out its layers one by one, so they are collected first and described the
    // same way as the layers of a data item.
    QList<KxSwayLayer *> layers;
    for (int i = 0; i < group->layerCount(); ++i)
        layers << group->layerAt(i);
    QStringList lines = describeLayers(layers);
    for (const KxSwayLayer *layer : layers) {
        const KxSwayLayerView *view = layer->getView();
        // Zoom and offset live in the view, which a layer has only while a window shows it. A
        // missing view is written out, so it cannot pass for one with default values.
        lines << (view ? QStringLiteral("view of \"%1\" zoom %2 offset %3,%4")
                             .arg(layer->getTitle(), number(view->getZoom()), number(view->getOffsetX()),
                                  number(view->getOffsetY()))
                       : QStringLiteral("no view of \"%1\"").arg(layer->getTitle()));
    }
    QStringList tabs;
    for (int i = 0; i < group->count(); ++i)
        tabs << group->tabText(i);
    // This has to stay the last line: fillGroup() overwrites it through last() with the tabs it
    // expects after reopening.
    lines << QStringLiteral("tabs %1 current %2").arg(tabs.join(QLatin1Char(','))).arg(group->currentIndex());
    return lines;
}

// The sections of one object as (id, content), in the order written.
QVector<QPair<quint16, QByteArray>> sectionsOf(const KxBase *object, const QHash<const KxBase *, qint32> &numbers)
{
    // References are written as the numbers the caller assigned, and an object missing from the
    // map becomes -1. Tests can thus check references without saving a whole scene.
    KxOutFile out(object, [&numbers](const KxBase *o) { return numbers.value(o, -1); });
    object->save(&out);
    const QByteArray bytes = out.takeSections();
    QVector<QPair<quint16, QByteArray>> sections;
    // Each section is a 6-byte header, a 16-bit id and a 32-bit size, followed by that many bytes
    // of content. The size does not count the header.
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_5_15);
    while (!s.atEnd()) {
        quint16 id = 0;
        quint32 size = 0;
        s >> id >> size;
        QByteArray content(int(size), Qt::Uninitialized);
        s.readRawData(content.data(), int(size));
        sections.append(qMakePair(id, content));
    }
    return sections;
}

QList<quint16> idsOf(const QVector<QPair<quint16, QByteArray>> &sections)
{
    // Keeps the order of the sections, so a comparison fails on swapped sections as well as on
    // missing ones.
    QList<quint16> ids;
    for (const auto &s : sections)
        ids << s.first;
    return ids;
}

// Reads a section's values back as the reader does; references as
// "target/index".
struct SectionReader
{
    KxInFile file;
    KxBase dummy;
    // The content comes without its header, as sectionsOf() cuts it. The id 0 and the dummy object
    // only fill the parameters; the caller decides how the values are read.
    SectionReader(const QByteArray &content) { file.beginSection(&dummy, 0, content); }
    QStringList references()
    {
        QStringList list;
        // readPointer() returns 0 for each reference it reads and something else at the end of the
        // section. The file collects the references meanwhile, so the loop has no body and the
        // list is taken afterwards.
        while (file.readPointer() == 0) {
        }
        for (const KxInFile::Reference &r : file.takeReferences())
            list << QStringLiteral("%1/%2").arg(r.target).arg(r.index);
        return list;
    }
};

}

// All tests work on the one global kxScene. Most build a damaged or well-formed file in memory
// with craft(), load it and compare descriptions. Whether a window is open decides where loaded
// layers end up: without one they stay in the figure's KxSwayElementData, with one the pane's
// layer group takes them and leaves the item empty.
class TestKxSwayElementData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void sectionsAsWritten();
    void roundTripHeadless();
    void viewSectionKeptWithoutWindow();
    void legacyPoseConvertedOnce();
    void spatialDataRemovedAndOwnerAdopted();
    void badValueIndexSkipped();
    void damagedFilesRefused_data();
    void damagedFilesRefused();
    void fuzzSeedsLoad_data();
    void fuzzSeedsLoad();

    void roundTripInWindow();
    void headlessSaveKeepsLayersForWindow();
    void loadReplacesGroupLayers();
    void groupWithoutLayersStaysEmpty();
    void posewrightKeepsLayersWithoutWindow();

private:
    // Posewright's window with the Sway pane, while a test needs it.
    KxSwayPane *openWindow();
    void closeWindow();
    KxSkeleton *addDemo();
    // A layer on the figure with three dots that differ in the hip, the
    // figure's rotation and the Smile morph.
    KxSwayLayer *makeLayer(KxSkeleton *figure, const QString &title, float shift);
    static void addDots(KxSwayLayer *layer, KxSkeleton *figure, float shift);
    // Two layers made in the window, the first zoomed and moved; returns
    // what a reopened scene must show.
    QStringList fillGroup(KxSwayLayerGroup *group, KxSkeleton *figure);
    // Saves what setup attaches to a fresh demo figure, then clears the
    // scene again; setup keeps the objects the file refers to in keep.
    QByteArray craft(const std::function<void(KxSkeleton *, std::vector<QPointer<QObject>> &)> &setup);
    // The file a pane would write for two layers.
    QByteArray goodScene();

    // The plug-in manager and the plug-in receive these two by address, so they are members that
    // live through all tests rather than locals of initTestCase().
    KxPlugin m_plugin{QStringLiteral("Old Plug-in")};
    TestFactory<TestSpatialData> m_spatialFactory{KxGUID::fromString(QStringLiteral("7B1C3E52-5A5E-4C0B-9F0E-3D7A1C000001"))};
    // Null while a test runs without a window.
    std::unique_ptr<KxAppWindow> m_window;
};

void TestKxSwayElementData::initTestCase()
{
    // The tests without a window rely on starting in this state; openWindow() and closeWindow()
    // change it later.
    QVERIFY(!kxApp->usingInterface());
    // The window's canvas draws dots through the host style.
    QApplication::setStyle(new KxStyle);
    QString error;
    QVERIFY2(kxPluginMgr->addPlugin(kxSwayPluginDefinition(), &error), qPrintable(error));
    m_plugin.addClassFactory(&m_spatialFactory);
    QVERIFY2(kxPluginMgr->addPlugin(&m_plugin, &error), qPrintable(error));
}

void TestKxSwayElementData::cleanup()
{
    // Runs after each test and data row, even when a check failed and the test returned early, so
    // the next one starts with an empty scene and no window.
    kxScene->clear();
    closeWindow();
}

KxSwayPane *TestKxSwayElementData::openWindow()
{
    // reset() builds the new window before it deletes an old one, so a test that reopens the
    // window calls closeWindow() first.
    m_window.reset(new KxAppWindow);
    // The pane looked up below comes from a plug-in, so the plug-in objects must exist before
    // findPane() is called.
    m_window->createPluginObjects();
    m_window->show();
    // Null means that the window was not shown in time or that there is no Sway pane; callers
    // check the pointer before they use it.
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        return nullptr;
    return qobject_cast<KxSwayPane *>(m_window->getPaneMgr()->findPane(QStringLiteral("KxSwayPane")));
}

void TestKxSwayElementData::closeWindow()
{
    // Any pane, group or view pointer taken from the window is dangling after this and must be
    // fetched again from the next one.
    m_window.reset();
}

KxSkeleton *TestKxSwayElementData::addDemo()
{
    QString error;
    KxSkeleton *figure = KxFigureLoader::load(KxTestSupport::dataPath(QStringLiteral("demo-figure.json")), &error);
    // A figure that cannot be loaded gives a warning and null, and the scene is left without it.
    if (!figure) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    kxScene->addNode(figure);
    return figure;
}

KxSwayLayer *TestKxSwayElementData::makeLayer(KxSkeleton *figure, const QString &title, float shift)
{
    // The layer is attached to nothing, so the caller must own it: sectionsAsWritten() uses a
    // unique_ptr, the crafted files use the keep list.
    auto *layer = new KxSwayLayer;
    layer->setTitle(title);
    // Must come before the dots: addPose() is given only a position, so the figure a dot records
    // can only come from the layer.
    layer->setNode(figure);
    addDots(layer, figure, shift);
    return layer;
}

void TestKxSwayElementData::addDots(KxSwayLayer *layer, KxSkeleton *figure, float shift)
{
    KxBone *hip = figure->findBone(QStringLiteral("hip"));
    auto *smile = qobject_cast<KxMorph *>(figure->getObject()->findModifier(QStringLiteral("Smile")));
    // Each row is the hip's x rotation, the Smile value and the figure's y rotation. 100 / 3 has
    // no exact binary form, so any loss of precision on the way through a file becomes visible.
    const float values[3][3] = {{0.0f, 0.0f, 0.0f}, {30.0f, 0.25f, 12.5f}, {-45.0f, 0.75f, 100.0f / 3.0f}};
    for (int i = 0; i < 3; ++i) {
        // The controls are set first because a new dot records the pose the figure is in at that
        // moment. The figure is left in the third pose.
        hip->getXRotControl()->setValue(values[i][0]);
        smile->getValueChannel()->setValue(values[i][1]);
        figure->getYRotControl()->setValue(values[i][2]);
        KxSwayPose *pose = layer->addPose(int(shift) + 20 * i, -10 * i);
        // Replaces the whole-number position by one with fractions. With shift 0 the second dot
        // ends at (50.5, 30.25), the values sectionsAsWritten() reads back.
        pose->setPosition(shift + 30.0f + 20.5f * i, 20.0f + 10.25f * i);
    }
    // The second dot gets an image with its own scale and the third is disabled, so the three
    // differ in more than their records.
    layer->getPose(1)->setImagePath(KxTestSupport::dataPath(QStringLiteral("images/arms-up.png")));
    layer->getPose(1)->setImageScale(0.5);
    layer->getPose(2)->setDisabled(true);
}

QByteArray TestKxSwayElementData::craft(const std::function<void(KxSkeleton *, std::vector<QPointer<QObject>> &)> &setup)
{
    // Starts from an empty scene, which also means that anything open before the call is gone
    // afterwards. Tests therefore craft their files before they open the scene they want to keep.
    kxScene->clear();
    KxSkeleton *figure = addDemo();
    if (!figure)
        return QByteArray();
    // QPointer turns null when its object is deleted elsewhere, for instance together with its
    // owner, and deleting null does nothing. An object therefore cannot be deleted twice here.
    std::vector<QPointer<QObject>> keep;
    setup(figure, keep);
    QByteArray data;
    QString error;
    if (!KxSceneFile::saveToData(&data, &error))
        qWarning("%s", qPrintable(error));
    // Deletes the newest object first and before the scene is cleared, so the layers go while the
    // figure they point to still exists. Writers in the attached items keep raw pointers to these
    // objects, so nothing may be saved between here and clear().
    for (auto it = keep.rbegin(); it != keep.rend(); ++it)
        delete it->data();
    kxScene->clear();
    return data;
}

namespace {

Writer itemWriter(KxNode *node, const QList<KxBase *> &layers)
{
    // The node and the list are captured by value, because the writer runs during the save, after
    // the function that made it has returned.
    return [node, layers](KxOutFile *f) {
        // Section 0x200 names the node the item works for and 0x201 lists its layers, each with
        // its position as index. There is no count; the list ends with the section.
        f->writePointerSection(0x200, node, 0);
        f->startSection(0x201);
        for (int i = 0; i < layers.size(); ++i)
            f->writePointer(layers[i], short(i));
        f->endSection();
    };
}

// Attaches an item that lists the given objects as its layers.
void attachItem(KxNode *node, const QList<KxBase *> &layers)
{
    // The item is never given the layers as objects; only its writer names them. They stay with
    // the caller's keep list, and any KxBase can be listed, which damagedFilesRefused() uses to
    // put wrong types into the file.
    auto *item = new Crafted<KxSwayElementData>;
    item->setNode(node);
    item->write = itemWriter(node, layers);
    node->addDataItem(item);
}

}

QByteArray TestKxSwayElementData::goodScene()
{
    // Two layers with different titles and dot positions, so a mix-up between them would show in
    // the description.
    return craft([this](KxSkeleton *figure, std::vector<QPointer<QObject>> &keep) {
        KxSwayLayer *first = makeLayer(figure, QStringLiteral("Walk"), 0.0f);
        KxSwayLayer *second = makeLayer(figure, QStringLiteral("Face"), 50.0f);
        keep.emplace_back(first);
        keep.emplace_back(second);
        attachItem(figure, {first, second});
    });
}

void TestKxSwayElementData::sectionsAsWritten()
{
    KxSkeleton *figure = addDemo();
    QVERIFY(figure);
    std::unique_ptr<KxSwayLayer> layer(makeLayer(figure, QStringLiteral("Walk"), 0.0f));
    KxSwayPose *pose = layer->getPose(1);
    KxSwayNodeData *record = pose->getNodeData(pose->getNumNodeData() - 1);  // the figure's
    QVERIFY(record);
    QCOMPARE(record->getPropertyValues().size(), 5);  // four morphs, breathing

    // Each kind of object gets its own range: 7 for the figure, 20 for the layer, from 30 for
    // poses, from 100 for records and from 200 for properties. A reference to the wrong kind of
    // object is then obvious from its number.
    QHash<const KxBase *, qint32> numbers;
    numbers.insert(figure, 7);
    numbers.insert(layer.get(), 20);
    for (int i = 0; i < layer->getNumPoses(); ++i)
        numbers.insert(layer->getPose(i), 30 + i);
    for (int i = 0; i < pose->getNumNodeData(); ++i)
        numbers.insert(pose->getNodeData(i), 100 + i);
    int p = 200;
    // Numbered in the map's own order, which is also the order the values are written in, so the
    // references further down must read 200, 201 and so on.
    for (auto it = record->getPropertyValues().constBegin(); it != record->getPropertyValues().constEnd(); ++it)
        numbers.insert(it.key(), p++);

    // Layer: title, view, node, poses.
    auto sections = sectionsOf(layer.get(), numbers);
    // These are the ids the crafted writers give in hexadecimal: 514 is 0x202, 517 is 0x205, 515
    // is 0x203 and 516 is 0x204. The view comes before the node although its id is higher.
    QCOMPARE(idsOf(sections), (QList<quint16>{514, 517, 515, 516}));
    QCOMPARE(SectionReader(sections[0].second).file.readString(), QStringLiteral("Walk"));
    {
        SectionReader view(sections[1].second);
        // This layer has no view, yet the section is written with zoom 1 and offset 0, 0.
        QCOMPARE(view.file.readFloat(), 1.0f);
        QCOMPARE(view.file.readFloat(), 0.0f);
        QCOMPARE(view.file.readFloat(), 0.0f);
        QVERIFY(view.file.atSectionEnd());
    }
    QCOMPARE(SectionReader(sections[2].second).references(), QStringList{QStringLiteral("7/0")});
    QCOMPARE(SectionReader(sections[3].second).references(),
             (QStringList{QStringLiteral("30/0"), QStringLiteral("31/1"), QStringLiteral("32/2")}));

    // Pose: legacy flag, position, node, records, image.
    sections = sectionsOf(pose, numbers);
    // In hexadecimal 0x209, 0x210, 0x211, 0x212 and 0x218. The flag comes first;
    // legacyPoseConvertedOnce() leaves it out to imitate an older file.
    QCOMPARE(idsOf(sections), (QList<quint16>{521, 528, 529, 530, 536}));
    QCOMPARE(sections[0].second, QByteArray(1, '\0'));
    {
        SectionReader position(sections[1].second);
        QCOMPARE(position.file.readFloat(), 50.5f);
        QCOMPARE(position.file.readFloat(), 30.25f);
    }
    QCOMPARE(SectionReader(sections[2].second).references(), QStringList{QStringLiteral("7/0")});
    {
        SectionReader records(sections[3].second);
        // Unlike the lists of layers and poses, the records start with their count, and each
        // reference names its slot. With n records the last one reads (100 + n - 1)/(n - 1).
        QCOMPARE(records.file.readInt(), pose->getNumNodeData());
        const QStringList refs = records.references();
        QCOMPARE(refs.size(), pose->getNumNodeData());
        QCOMPARE(refs.first(), QStringLiteral("100/0"));
        QCOMPARE(refs.last(), QStringLiteral("%1/%2").arg(100 + refs.size() - 1).arg(refs.size() - 1));
    }
    {
        SectionReader image(sections[4].second);
        QCOMPARE(image.file.readString(), KxTestSupport::dataPath(QStringLiteral("images/arms-up.png")));
        QCOMPARE(image.file.readDouble(), 0.5);
        QVERIFY(image.file.atSectionEnd());
    }

    // Record: position, scale, rotation, values in the map's order.
    sections = sectionsOf(record, numbers);
    // In hexadecimal 0x213, 0x214, 0x216 and 0x217; no section has the id 533.
    QCOMPARE(idsOf(sections), (QList<quint16>{531, 532, 534, 535}));
    QCOMPARE(SectionReader(sections[0].second).file.readVec().y(), record->getPos().y());
    {
        SectionReader scale(sections[1].second);
        // Skips the scale vector to reach the general scale, which is stored behind it as a
        // double.
        scale.file.readVec();
        QCOMPARE(scale.file.readDouble(), record->getGenScale());
    }
    {
        SectionReader rot(sections[2].second);
        // The file holds the rotation as four full doubles. It is narrowed to float only when it
        // is loaded, so the comparison here can be exact.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(rot.file.readDouble(), record->getRot()[i]);
        QVERIFY(rot.file.atSectionEnd());
    }
    {
        SectionReader values(sections[3].second);
        QCOMPARE(values.file.readInt(), 5);
        int i = 0;
        for (auto it = record->getPropertyValues().constBegin(); it != record->getPropertyValues().constEnd(); ++it, ++i) {
            // Value and reference alternate. The reference is only noted at this point, and its
            // index says which of the values read from this section belongs to the property.
            QCOMPARE(values.file.readDouble(), it.value());
            QCOMPARE(values.file.readPointer(), 0);
        }
        const QVector<KxInFile::Reference> refs = values.file.takeReferences();
        QCOMPARE(refs.size(), 5);
        for (int k = 0; k < 5; ++k) {
            QCOMPARE(refs[k].target, 200 + k);
            QCOMPARE(int(refs[k].index), k);
        }
        QVERIFY(values.file.atSectionEnd());
    }
}

void TestKxSwayElementData::roundTripHeadless()
{
    // What the layers look like while they are saved: a loaded dot is never
    // disabled and never converted.
    QStringList expected;
    // craft() calls the setup before it returns, so capturing expected by reference is fine. It
    // must be filled inside, as the layers are deleted once the file is made.
    const QByteArray data = craft([this, &expected](KxSkeleton *figure, std::vector<QPointer<QObject>> &keep) {
        KxSwayLayer *first = makeLayer(figure, QStringLiteral("Walk"), 0.0f);
        KxSwayLayer *second = makeLayer(figure, QStringLiteral("Face"), 50.0f);
        keep.emplace_back(first);
        keep.emplace_back(second);
        attachItem(figure, {first, second});
        // The flags are cleared before the description is taken, and the save follows the setup,
        // so file and description agree on them.
        for (KxSwayLayer *layer : {first, second}) {
            for (KxSwayPose *pose : layer->getPoses()) {
                pose->setDisabled(false);
                pose->setLegacy(false);
            }
        }
        expected = describeLayers({first, second});
    });
    QVERIFY(!data.isEmpty());

    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.pws"));
    const QString second = dir.filePath(QStringLiteral("second.pws"));
    QFile out(first);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(data);
    // Closing writes out what is still buffered, so the loader sees the complete file.
    out.close();

    QString error;
    QVERIFY2(KxSceneFile::load(first, &error), qPrintable(error));
    KxNode *figure = kxScene->findNode(QStringLiteral("Demo"));
    QVERIFY(swayData(figure));
    QCOMPARE(swayData(figure)->getNode(), figure);
    QCOMPARE(describeLayers(swayData(figure)->getLayers()), expected);

    // The rotations came back as floats, exactly.
    const KxSwayNodeData *record = swayData(figure)->getLayers().at(0)->getPose(1)->getNodeData(0);
    // A double that survives the trip through float unchanged carries no more than float
    // precision.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(record->getRot()[i], double(float(record->getRot()[i])));

    // Without a window nothing takes the layers; saving again keeps them.
    QVERIFY2(KxSceneFile::save(second, &error), qPrintable(error));
    // Clearing first makes sure that what is found afterwards comes from the second file and not
    // from the scene that wrote it.
    kxScene->clear();
    QVERIFY2(KxSceneFile::load(second, &error), qPrintable(error));
    figure = kxScene->findNode(QStringLiteral("Demo"));
    QVERIFY(swayData(figure));
    QCOMPARE(describeLayers(swayData(figure)->getLayers()), expected);

    // The layers go with the scene.
    QPointer<KxSwayLayer> held = swayData(figure)->getLayers().at(0);
    kxScene->clear();
    QVERIFY(!held);
}

void TestKxSwayElementData::viewSectionKeptWithoutWindow()
{
    const QByteArray data = craft([](KxSkeleton *figure, std::vector<QPointer<QObject>> &keep) {
        auto *layer = new Crafted<KxSwayLayer>;
        keep.emplace_back(layer);
        // Writes the sections in the order the layer itself uses, with zoom 2 and offset 10, -5 so
        // that they differ from the defaults. The empty 0x204 section means no dots.
        layer->write = [figure](KxOutFile *f) {
            f->writeStringSection(0x202, QStringLiteral("Zoomed"));
            f->startSection(0x205);
            f->writeFloat(2.0f);
            f->writeFloat(10.0f);
            f->writeFloat(-5.0f);
            f->endSection();
            f->writePointerSection(0x203, figure, 0);
            f->startSection(0x204);
            f->endSection();
        };
        attachItem(figure, {layer});
    });
    QString error;
    QVERIFY2(KxSceneFile::loadFromData(data, QString(), &error), qPrintable(error));
    KxSwayElementData *item = swayData(kxScene->findNode(QStringLiteral("Demo")));
    QVERIFY(item);
    QCOMPARE(item->getLayers().size(), 1);
    KxSwayLayer *layer = item->getLayers().first();
    QVERIFY(!layer->getView());
    QCOMPARE(layer->getTitle(), QStringLiteral("Zoomed"));

    // Nothing shows the geometry, but saving again keeps it.
    const QVector<QPair<quint16, QByteArray>> sections = sectionsOf(layer, {});
    QCOMPARE(sections[1].first, quint16(517));
    SectionReader view(sections[1].second);
    QCOMPARE(view.file.readFloat(), 2.0f);
    QCOMPARE(view.file.readFloat(), 10.0f);
    QCOMPARE(view.file.readFloat(), -5.0f);
}

void TestKxSwayElementData::legacyPoseConvertedOnce()
{
    // An older file: no legacy section, and the records hold the local
    // transform rather than control values.
    KxQuat hipRot;
    // An angle of pi / 6 is 30 degrees about the x axis alone, so the result can be checked on one
    // control.
    hipRot.setValue(KxRotationOrder(KxRotationOrder::XYZ), KxVec3(float(M_PI / 6.0), 0.0f, 0.0f));
    const QByteArray data = craft([&hipRot](KxSkeleton *figure, std::vector<QPointer<QObject>> &keep) {
        auto *layer = new KxSwayLayer;
        layer->setNode(figure);
        auto *pose = new Crafted<KxSwayPose>(5.0f, 6.0f, figure, false);
        layer->addPose(pose, false);
        keep.emplace_back(layer);
        // Slot 0 belongs to the hip. Writing a transform straight into the record puts it in the
        // form of the older file, since the figure's controls are not touched.
        KxSwayNodeData *hip = pose->getNodeData(0);
        hip->setPos(KxVec3(0.0f, 0.1f, 0.0f));
        hip->setRot(hipRot);
        // Writes position, node and records but no 0x209 section, and it is this missing flag that
        // makes the loader convert the dot.
        pose->write = [pose, figure](KxOutFile *f) {
            f->startSection(0x210);
            f->writeFloat(pose->getX());
            f->writeFloat(pose->getY());
            f->endSection();
            f->writePointerSection(0x211, figure, 0);
            f->startSection(0x212);
            f->writeInt(pose->getNumNodeData());
            for (int i = 0; i < pose->getNumNodeData(); ++i)
                f->writePointer(pose->getNodeData(i), short(i));
            f->endSection();
        };
        attachItem(figure, {layer});
    });
    QString error;
    QVERIFY2(KxSceneFile::loadFromData(data, QString(), &error), qPrintable(error));
    KxSkeleton *figure = qobject_cast<KxSkeleton *>(kxScene->findNode(QStringLiteral("Demo")));
    KxSwayPose *pose = swayData(figure)->getLayers().at(0)->getPose(0);
    QVERIFY(!pose->isLegacy());
    QCOMPARE(pose->getX(), 5.0f);

    // The figure stands in the converted pose, and the record now holds
    // the controls' values.
    KxBone *hip = figure->findBone(QStringLiteral("hip"));
    KxVec3 angles;
    // The rotation is split in the hip's own axis order and comes out in radians, while the
    // control holds degrees, so pi / 6 has to appear as about 30.
    hipRot.getValue(hip->getRotationOrder(), angles);
    QVERIFY(qAbs(hip->getXRotControl()->getValue() - angles.x() * 180.0 / M_PI) < 1e-3);
    QCOMPARE(hip->getYPosControl()->getValue(), 0.1f);
    // A dot taken from the figure as it now stands must hold the same hip rotation as the
    // converted record, which shows that both use the same form.
    KxSwayPose again(0.0f, 0.0f, figure, true);
    QVERIFY(pose->getNodeData(0)->getRot().equals(again.getNodeData(0)->getRot(), 1e-6f));

    // Saved again it carries the flag and is not converted a second time:
    // the figure keeps the pose it was saved in.
    hip->getXRotControl()->setValue(0.0f);
    QByteArray resaved;
    QVERIFY(KxSceneFile::saveToData(&resaved, &error));
    QVERIFY2(KxSceneFile::loadFromData(resaved, QString(), &error), qPrintable(error));
    // Loading replaced the nodes, so the old figure pointer is no longer valid and is looked up
    // again.
    figure = qobject_cast<KxSkeleton *>(kxScene->findNode(QStringLiteral("Demo")));
    QCOMPARE(figure->findBone(QStringLiteral("hip"))->getXRotControl()->getValue(), 0.0f);
}

void TestKxSwayElementData::spatialDataRemovedAndOwnerAdopted()
{
    const QByteArray data = craft([](KxSkeleton *figure, std::vector<QPointer<QObject>> &keep) {
        figure->addDataItem(new TestSpatialData);
        auto *other = new KxNode(QStringLiteral("Prop"));
        other->addDataItem(new TestSpatialData);
        kxScene->addNode(other);
        // The figure's item claims to carry the prop's layers.
        auto *layer = new KxSwayLayer;
        layer->setNode(figure);
        keep.emplace_back(layer);
        // attachItem() would put the item on the node it names. Here the two must differ: the
        // writer names the prop while the figure carries the item.
        auto *item = new Crafted<KxSwayElementData>;
        item->write = itemWriter(other, {layer});
        figure->addDataItem(item);
    });
    QString error;
    QVERIFY2(KxSceneFile::loadFromData(data, QString(), &error), qPrintable(error));
    KxNode *figure = kxScene->findNode(QStringLiteral("Demo"));
    KxNode *prop = kxScene->findNode(QStringLiteral("Prop"));
    QVERIFY(figure && prop);
    // The item works for the node that carries it; only the node it named
    // loses its old item.
    QCOMPARE(swayData(figure)->getNode(), figure);
    QVERIFY(!prop->findDataItem(QStringLiteral("Spatial Data")));
    // The figure keeps its old item after this first load, because the file named the prop and the
    // clean-up follows the name in the file.
    QVERIFY(figure->findDataItem(QStringLiteral("Spatial Data")));
    QCOMPARE(swayData(figure)->getLayers().size(), 1);

    // Loaded again, the item names its own node and so drops that one too.
    QByteArray resaved;
    // The item now works for the figure, so this save names the figure, and the next load removes
    // the old item from there.
    QVERIFY(KxSceneFile::saveToData(&resaved, &error));
    QVERIFY2(KxSceneFile::loadFromData(resaved, QString(), &error), qPrintable(error));
    figure = kxScene->findNode(QStringLiteral("Demo"));
    QVERIFY(!figure->findDataItem(QStringLiteral("Spatial Data")));
    QVERIFY(swayData(figure));
}

void TestKxSwayElementData::badValueIndexSkipped()
{
    const QByteArray data = craft([](KxSkeleton *figure, std::vector<QPointer<QObject>> &keep) {
        auto *layer = new KxSwayLayer;
        layer->setNode(figure);
        KxSwayPose *pose = layer->newPose(0, 0);
        layer->addPose(pose, false);
        keep.emplace_back(layer);
        auto *record = new Crafted<KxSwayNodeData>;
        // The last slot holds the figure's own record, the one whose values include morphs and
        // properties such as breathing.
        pose->setNodeDataAt(pose->getNumNodeData() - 1, record);
        KxFloatProperty *smile = qobject_cast<KxMorph *>(figure->getObject()->findModifier(QStringLiteral("Smile")))->getValueChannel();
        auto *breathing = qobject_cast<KxFloatProperty *>(figure->findProperty(QStringLiteral("breathing")));
        record->write = [smile, breathing](KxOutFile *f) {
            f->startSection(0x217);
            // Two values are announced and follow as value and reference. Index 0 ties 0.25 to the
            // Smile morph; index 7 lies beyond the two values read, so 0.5 is tied to nothing.
            f->writeInt(2);
            f->writeDouble(0.25);
            f->writePointer(smile, 0);
            f->writeDouble(0.5);
            f->writePointer(breathing, 7);  // no value 7
            f->endSection();
        };
        attachItem(figure, {layer});
    });
    QString error;
    // This both hides the warning and requires it: Qt Test fails the test if the message does not
    // appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Illegal array index in KxTSimpleArray::at\\(\\).*breathing")));
    QVERIFY2(KxSceneFile::loadFromData(data, QString(), &error), qPrintable(error));
    KxNode *figure = kxScene->findNode(QStringLiteral("Demo"));
    const KxSwayNodeData *record = swayData(figure)->getLayers().at(0)->getPose(0)->getNodeData(
        swayData(figure)->getLayers().at(0)->getPose(0)->getNumNodeData() - 1);
    // Only the bad reference is dropped. The load succeeds and the good value before it is kept.
    QCOMPARE(record->getPropertyValues().size(), 1);
    QCOMPARE(record->getPropertyValues().first(), 0.25);
    QCOMPARE(propertyName(record->getPropertyValues().firstKey()), QStringLiteral("Smile.Smile"));
}

void TestKxSwayElementData::damagedFilesRefused_data()
{
    // The number selects a case in the switch of damagedFilesRefused(), so rows and cases must be
    // kept in step. The message is only a part of the expected error.
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("message");
    const QString cast = QStringLiteral("Failure to cast KxAssertCast");
    QTest::newRow("item lists a pose as layer") << 0 << cast;
    QTest::newRow("item's node is a layer") << 1 << cast;
    QTest::newRow("layer lists a record as pose") << 2 << cast;
    QTest::newRow("layer's node is a property") << 3 << cast;
    QTest::newRow("pose lists a layer as record") << 4 << cast;
    QTest::newRow("pose's node is a record") << 5 << cast;
    QTest::newRow("value of a node") << 6 << cast;
    QTest::newRow("value without any buffered") << 7 << QStringLiteral("Illegal array index in KxTSimpleArray::at()");
    QTest::newRow("pose in two layers") << 8 << QStringLiteral("KxSwayPose is listed by two owners");
    QTest::newRow("pose twice in one layer") << 9 << QStringLiteral("KxSwayPose is listed twice");
    QTest::newRow("record in two poses") << 10 << QStringLiteral("KxSwayNodeData is listed by two owners");
    QTest::newRow("layer in two items") << 11 << QStringLiteral("KxSwayLayer is listed by two owners");
    QTest::newRow("record beyond its slots") << 12 << QStringLiteral("record for slot 40");
    QTest::newRow("more records announced than stored") << 13 << QStringLiteral("1000 records announced");
}

void TestKxSwayElementData::damagedFilesRefused()
{
    QFETCH(int, fault);
    QFETCH(QString, message);

    // The starting point is intact: two layers with one dot each, and a crafted record in slot 1
    // of the first dot. The switch then breaks one thing. This is done before the good scene is
    // opened, because craft() clears the scene.
    const QByteArray bad = craft([fault](KxSkeleton *figure, std::vector<QPointer<QObject>> &keep) {
        auto *layer = new Crafted<KxSwayLayer>;
        layer->setNode(figure);
        auto *other = new Crafted<KxSwayLayer>;
        other->setNode(figure);
        keep.emplace_back(layer);
        keep.emplace_back(other);
        auto *pose = new Crafted<KxSwayPose>(0.0f, 0.0f, figure, true);
        auto *second = new Crafted<KxSwayPose>(1.0f, 1.0f, figure, true);
        layer->addPose(pose, false);
        other->addPose(second, false);
        KxSwayNodeData *record = pose->getNodeData(0);
        auto *breathing = qobject_cast<KxFloatProperty *>(figure->findProperty(QStringLiteral("breathing")));
        auto *data = new Crafted<KxSwayNodeData>;
        pose->setNodeDataAt(1, data);
        // The layers the item at the end will list. The second layer reaches the file only in the
        // cases that add it here.
        QList<KxBase *> layers{layer};

        // Replaces everything the layer would save by its list of dots, so any object can be
        // listed, and also more than once.
        auto listPoses = [](Crafted<KxSwayLayer> *l, QList<KxBase *> list) {
            l->write = [list](KxOutFile *f) {
                f->startSection(0x204);
                for (int i = 0; i < list.size(); ++i)
                    f->writePointer(list[i], short(i));
                f->endSection();
            };
        };
        // The count is separate from the list and each entry carries its slot, so a file can
        // announce more than it stores or name a slot that does not exist. The false flag marks
        // the dot as already converted, which keeps the conversion out of these cases.
        auto listRecords = [](Crafted<KxSwayPose> *p, int count, QList<QPair<KxBase *, short>> list) {
            p->write = [count, list](KxOutFile *f) {
                f->writeBoolSection(0x209, false);
                f->startSection(0x212);
                f->writeInt(count);
                for (const auto &r : list)
                    f->writePointer(r.first, r.second);
                f->endSection();
            };
        };
        switch (fault) {
        case 0: layers = {pose}; break;
        case 1: {
            // The item made here is the only one wanted, so the list is emptied and the
            // attachItem() at the end is skipped.
            layers.clear();
            auto *item = new Crafted<KxSwayElementData>;
            item->write = [layer](KxOutFile *f) { f->writePointerSection(0x200, layer, 0); };
            figure->addDataItem(item);
            break;
        }
        case 2: listPoses(layer, {record}); break;
        case 3: layer->write = [breathing](KxOutFile *f) { f->writePointerSection(0x203, breathing, 0); }; break;
        case 4: listRecords(pose, 1, {{layer, 0}}); break;
        case 5: pose->write = [record](KxOutFile *f) { f->writePointerSection(0x211, record, 0); }; break;
        case 6:
            // The reference is well formed and its index fits, but a skeleton is not a property
            // that can hold a value.
            data->write = [figure](KxOutFile *f) {
                f->startSection(0x217);
                f->writeInt(1);
                f->writeDouble(1.0);
                f->writePointer(figure, 0);
                f->endSection();
            };
            break;
        case 7:
            // A second value section empties the buffer the first filled.
            data->write = [breathing](KxOutFile *f) {
                f->startSection(0x217);
                f->writeInt(1);
                f->writeDouble(1.0);
                f->writePointer(breathing, 0);
                f->endSection();
                f->startSection(0x217);
                f->writeInt(0);
                f->endSection();
            };
            break;
        // Each layer is fine by itself; the clash appears only because both are in the file, hence
        // the second layer is added to the list.
        case 8: listPoses(other, {second, pose}); layers << other; break;
        case 9: listPoses(layer, {pose, pose}); break;
        case 10: listRecords(second, 1, {{record, 0}}); layers << other; break;
        // This item and the one attached after the switch both list the same layer.
        case 11: attachItem(figure, {layer}); break;
        // Two records are announced, so the slots are 0 and 1, and the entry for slot 40 lies
        // outside them.
        case 12: listRecords(pose, 2, {{record, 0}, {data, 40}}); break;
        case 13: listRecords(pose, 1000, {{record, 0}}); break;
        }
        if (!layers.isEmpty())
            attachItem(figure, layers);
    });
    QVERIFY(!bad.isEmpty());

    // The open scene, with layers of its own.
    QString error;
    QVERIFY2(KxSceneFile::loadFromData(goodScene(), QString(), &error), qPrintable(error));
    const QStringList before = describeScene();
    KxNode *figure = kxScene->findNode(QStringLiteral("Demo"));
    // The description would look the same if the scene had been thrown away and rebuilt. The
    // QPointer and the comparison of the node's address below show that the very same objects are
    // still there.
    QPointer<KxSwayLayer> layer = swayData(figure)->getLayers().at(0);

    QVERIFY(!KxSceneFile::loadFromData(bad, QStringLiteral("bad.pws"), &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    // The name passed to loadFromData() has to lead the message, so that a user can tell which
    // file was refused.
    QVERIFY2(error.startsWith(QStringLiteral("bad.pws: ")), qPrintable(error));
    QCOMPARE(kxScene->findNode(QStringLiteral("Demo")), figure);
    QVERIFY(layer);
    QCOMPARE(describeScene(), before);
}

QStringList TestKxSwayElementData::fillGroup(KxSwayLayerGroup *group, KxSkeleton *figure)
{
    // A new group already has one layer, which is renamed and filled here; only the second one is
    // added.
    group->renameActiveLayer(QStringLiteral("Walk"));
    addDots(group->layerAt(0), figure, 0.0f);
    KxSwayLayerView *view = group->layerAt(0)->getView();
    view->setZoom(2.0f, 0, 0);
    // The offset is set after the zoom, so the view ends at 10, -5 whatever zooming does to the
    // offset.
    view->setOffset(10.0f, -5.0f);
    KxSwayLayer *face = group->addLayer(QStringLiteral("Face"));
    addDots(face, figure, 50.0f);
    // Leaves the first tab current although the expected text names the second. The choice of tab
    // is thus shown not to come back from the file.
    group->setCurrentIndex(0);

    // Reopened, no dot is disabled or waits for conversion, and the last
    // layer is current.
    QStringList expected = describeGroup(group);
    // The live layers still have a disabled dot, which a loaded file does not bring back, so the
    // text is adjusted instead of the objects.
    expected.replaceInStrings(QStringLiteral(" disabled 1 "), QStringLiteral(" disabled 0 "));
    expected.replaceInStrings(QStringLiteral(" legacy 1 "), QStringLiteral(" legacy 0 "));
    expected.last() = QStringLiteral("tabs Walk,Face current 1");
    return expected;
}

void TestKxSwayElementData::fuzzSeedsLoad_data()
{
    QTest::addColumn<QString>("path");
    const QDir seeds(QStringLiteral(SWAY_TEST_SOURCE_DIR "/fuzz/seeds"));
    const QStringList names = seeds.entryList(QDir::Files, QDir::Name);
    // An empty or missing folder must fail here; otherwise there would be no seeds to load and
    // nothing would be noticed.
    QVERIFY(!names.isEmpty());
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << seeds.filePath(name);
}

// The fuzz seeds are scene files of earlier versions; they must keep loading
// (the fuzzer's first byte chooses whether the checksum is appended).
void TestKxSwayElementData::fuzzSeedsLoad()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray seed = file.readAll();
    // The first byte is not part of the scene, so a seed needs at least one more.
    QVERIFY(seed.size() > 1);
    QByteArray data = seed.mid(1);
    // With the lowest bit clear, the MD5 sum of the scene bytes is added as the file's ending;
    // with the bit set the bytes are used as they are. The sum must not include the first byte,
    // which is why it is cut off before.
    if (!(seed[0] & 1))
        data += QCryptographicHash::hash(data, QCryptographicHash::Md5);
    QString error;
    QVERIFY2(KxSceneFile::loadFromData(data, path, &error), qPrintable(error));
    const QStringList loaded = describeScene();
    // Without this check a seed that loads no layers at all would pass the comparison below with
    // nothing to compare.
    QVERIFY2(loaded.join(QLatin1Char('\n')).contains(QLatin1String("layer ")), qPrintable(loaded.join(QLatin1Char('\n'))));

    QByteArray again;
    QVERIFY2(KxSceneFile::saveToData(&again, &error), qPrintable(error));
    kxScene->clear();
    QVERIFY2(KxSceneFile::loadFromData(again, path, &error), qPrintable(error));
    QCOMPARE(describeScene(), loaded);
}

void TestKxSwayElementData::roundTripInWindow()
{
    KxSwayPane *pane = openWindow();
    QVERIFY(pane);
    QString error;
    QVERIFY2(m_window->loadFigure(KxTestSupport::dataPath(QStringLiteral("demo-figure.json")), &error), qPrintable(error));
    // Loading a figure through the window also selects it, so the selection leads to the new
    // figure.
    auto *figure = qobject_cast<KxSkeleton *>(kxScene->getPrimarySelection());
    QVERIFY(figure);
    // The pane gave the figure its item, and bones none.
    QVERIFY(swayData(figure));
    QCOMPARE(swayData(figure)->getNode(), figure);
    QVERIFY(!figure->findBone(QStringLiteral("hip"))->findDataItem(QStringLiteral("SwayData")));
    KxSwayLayerGroup *group = pane->getLayerGroupByNode(figure);
    QVERIFY(group);
    const QStringList expected = fillGroup(group, figure);

    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("layers.pws"));
    QVERIFY2(m_window->saveScene(fileName, &error), qPrintable(error));
    kxScene->clear();
    QVERIFY2(m_window->openScene(fileName, &error), qPrintable(error));

    figure = qobject_cast<KxSkeleton *>(kxScene->findNode(QStringLiteral("Demo")));
    group = pane->getLayerGroupByNode(figure);
    QVERIFY(group);
    QCOMPARE(describeGroup(group), expected);
    QCOMPARE(group->getActiveLayer(), group->layerAt(1));
    QVERIFY(swayData(figure)->getLayers().isEmpty());  // the group has them
    for (int i = 0; i < group->layerCount(); ++i)
        QCOMPARE(group->layerAt(i)->getView()->parentWidget()->parentWidget(), group);

    // Saved again from the File menu, a new dot stays.
    group->layerAt(0)->addPose(100, 60);
    // The action is found by the standard shortcut, so the test does not depend on the menu's
    // wording. Saving this way passes no file name and must write to the file that was opened
    // last.
    QAction *save = nullptr;
    for (QAction *action : m_window->findChild<QMenu *>(QStringLiteral("FileMenu"))->actions()) {
        if (action->shortcut() == QKeySequence(QKeySequence::Save))
            save = action;
    }
    QVERIFY(save);
    save->trigger();
    kxScene->clear();
    QVERIFY2(m_window->openScene(fileName, &error), qPrintable(error));
    group = pane->getLayerGroupByNode(kxScene->findNode(QStringLiteral("Demo")));
    // Three dots from fillGroup() and the one added after reopening.
    QCOMPARE(group->layerAt(0)->getNumPoses(), 4);

    // Only takes a picture for people to look at when the variable is set; no check depends on it.
    const QString shots = qEnvironmentVariable("SWAY_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        group->setCurrentIndex(0);
        QApplication::processEvents();
        m_window->grab().save(QDir(shots).filePath(QStringLiteral("reopened-layers.png")));
    }
}

void TestKxSwayElementData::headlessSaveKeepsLayersForWindow()
{
    KxSwayPane *pane = openWindow();
    QVERIFY(pane);
    QString error;
    QVERIFY2(m_window->loadFigure(KxTestSupport::dataPath(QStringLiteral("demo-figure.json")), &error), qPrintable(error));
    auto *figure = qobject_cast<KxSkeleton *>(kxScene->getPrimarySelection());
    const QStringList expected = fillGroup(pane->getLayerGroupByNode(figure), figure);
    QTemporaryDir dir;
    const QString windowFile = dir.filePath(QStringLiteral("window.pws"));
    const QString headlessFile = dir.filePath(QStringLiteral("headless.pws"));
    QVERIFY2(m_window->saveScene(windowFile, &error), qPrintable(error));

    // As posewright --no-gui --scene window.pws --save headless.pws does it.
    closeWindow();
    kxScene->clear();
    QVERIFY(!kxApp->usingInterface());
    QVERIFY2(KxSceneFile::load(windowFile, &error), qPrintable(error));
    // Both layers are still in the data item. Had something taken them, the save below would have
    // nothing to write.
    QCOMPARE(swayData(kxScene->findNode(QStringLiteral("Demo")))->getLayers().size(), 2);
    QVERIFY2(KxSceneFile::save(headlessFile, &error), qPrintable(error));
    kxScene->clear();

    pane = openWindow();
    QVERIFY(pane);
    QVERIFY2(m_window->openScene(headlessFile, &error), qPrintable(error));
    KxSwayLayerGroup *group = pane->getLayerGroupByNode(kxScene->findNode(QStringLiteral("Demo")));
    QVERIFY(group);
    // The comparison includes zoom and offset, so the geometry must have passed through a run in
    // which no view existed.
    QCOMPARE(describeGroup(group), expected);
}

void TestKxSwayElementData::loadReplacesGroupLayers()
{
    // Two items on the figure: the second one's layers replace the first's.
    const QByteArray data = craft([this](KxSkeleton *figure, std::vector<QPointer<QObject>> &keep) {
        KxSwayLayer *first = makeLayer(figure, QStringLiteral("First"), 0.0f);
        KxSwayLayer *second = makeLayer(figure, QStringLiteral("Second"), 0.0f);
        KxSwayLayer *last = makeLayer(figure, QStringLiteral("Last"), 10.0f);
        keep.emplace_back(first);
        keep.emplace_back(second);
        keep.emplace_back(last);
        attachItem(figure, {first, second});
        attachItem(figure, {last});
    });
    const QByteArray bad = craft([](KxSkeleton *figure, std::vector<QPointer<QObject>> &keep) {
        auto *layer = new KxSwayLayer;
        layer->setNode(figure);
        keep.emplace_back(layer);
        attachItem(figure, {layer, layer});
    });

    KxSwayPane *pane = openWindow();
    QVERIFY(pane);
    QString error;
    QVERIFY2(KxSceneFile::loadFromData(data, QString(), &error), qPrintable(error));
    KxSwayLayerGroup *group = pane->getLayerGroupByNode(kxScene->findNode(QStringLiteral("Demo")));
    QVERIFY(group);
    // One layer, not three: the layers of the first item must be gone and not merely be joined by
    // the later one.
    QCOMPARE(group->layerCount(), 1);
    QCOMPARE(group->count(), 1);
    QCOMPARE(group->tabText(0), QStringLiteral("Last"));
    QCOMPARE(group->layerAt(0)->getNumPoses(), 3);

    // A refused file leaves the group as it was, views and all.
    QPointer<KxSwayLayer> last = group->layerAt(0);
    const QStringList before = describeGroup(group);
    // Counting all widgets shows whether the refused load left views behind or removed some that
    // were in use.
    const int widgets = QApplication::allWidgets().size();
    QVERIFY(!KxSceneFile::loadFromData(bad, QString(), &error));
    QVERIFY2(error.contains(QStringLiteral("KxSwayLayer is listed twice")), qPrintable(error));
    QVERIFY(last);
    QCOMPARE(pane->getLayerGroupByNode(kxScene->findNode(QStringLiteral("Demo"))), group);
    QCOMPARE(describeGroup(group), before);
    QCOMPARE(QApplication::allWidgets().size(), widgets);
}

void TestKxSwayElementData::groupWithoutLayersStaysEmpty()
{
    KxSwayPane *pane = openWindow();
    QVERIFY(pane);
    QString error;
    QVERIFY2(m_window->loadFigure(KxTestSupport::dataPath(QStringLiteral("demo-figure.json")), &error), qPrintable(error));
    KxSwayLayerGroup *group = pane->getLayerGroupByNode(kxScene->getPrimarySelection());
    QVERIFY(group);
    // A group normally has a first layer from the start, so only an explicit deletion leads to
    // this state, and loading must not fill the gap with a new default layer.
    group->deleteAllLayers();
    QCOMPARE(group->layerCount(), 0);
    QByteArray data;
    QVERIFY2(KxSceneFile::saveToData(&data, &error), qPrintable(error));
    QVERIFY2(KxSceneFile::loadFromData(data, QString(), &error), qPrintable(error));
    group = pane->getLayerGroupByNode(kxScene->findNode(QStringLiteral("Demo")));
    QVERIFY(group);
    QCOMPARE(group->layerCount(), 0);
}

void TestKxSwayElementData::posewrightKeepsLayersWithoutWindow()
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("layers.js"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("var pane = MainWindow.getPaneMgr().findPane(\"KxSwayPane\");\n"
               "pane.getActiveLayer().addPose(20, 30).setImageScale(0.5);\n"
               "pane.getActiveLayer().addPose(80, 60);\n"
               "pane.addLayer(Scene.getPrimarySelection(), \"Second\").addPose(50, 50);\n");
    // The script is read by another process, so it must be completely written before that process
    // starts.
    file.close();
    const QString windowFile = dir.filePath(QStringLiteral("window.pws"));
    const QString headlessFile = dir.filePath(QStringLiteral("headless.pws"));
    // Gives an empty string when the program ran well and the reason otherwise, which then becomes
    // the message of the failed check.
    auto run = [](const QStringList &arguments) { return KxTestSupport::runPosewright(arguments).failure(); };
    QString failure = run({QStringLiteral("--figure"), KxTestSupport::dataPath(QStringLiteral("demo-figure.json")),
                           QStringLiteral("--script"), script, QStringLiteral("--save"), windowFile,
                           QStringLiteral("--quit")});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The second run has no script: it only loads the file and saves it again, so any difference
    // must come from running without a window.
    failure = run({QStringLiteral("--no-gui"), QStringLiteral("--scene"), windowFile, QStringLiteral("--save"),
                   headlessFile});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    KxSwayPane *pane = openWindow();
    QVERIFY(pane);
    QString error;
    QVERIFY2(m_window->openScene(windowFile, &error), qPrintable(error));
    const QStringList saved = describeGroup(pane->getLayerGroupByNode(kxScene->findNode(QStringLiteral("Demo"))));
    // The first tab keeps the name a new group gives its layer, and the layer added by the script
    // is the current one.
    QCOMPARE(saved.last(), QStringLiteral("tabs Layer 1,Second current 1"));
    QVERIFY2(m_window->openScene(headlessFile, &error), qPrintable(error));
    // Both files are opened in the same window, so their descriptions cover layers, views and tabs
    // alike.
    QCOMPARE(describeGroup(pane->getLayerGroupByNode(kxScene->findNode(QStringLiteral("Demo")))), saved);
}

QTEST_MAIN(TestKxSwayElementData)
#include "tst_kxswayelementdata.moc"
