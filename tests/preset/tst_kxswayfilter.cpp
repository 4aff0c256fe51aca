// Presets in the window: the options frame, the save filter's results, and
// the whole loop of saving layers as a preset and running it again, with
// and without its dialog. Then the same save from scripts without a
// window, through posewright --no-gui.

#include "kxswayfilter.h"
#include "kxswayfilteraction.h"
#include "kxswayfilterframe.h"
#include "kxswaylayer.h"
#include "kxswaylayergroup.h"
#include "kxswaynodedata.h"
#include "kxswaypane.h"
#include "kxswayplugin.h"
#include "kxswaypose.h"
#include "kxswaypresetwriter.h"
#include "kxtestsupport.h"

#include "kxactionmgr.h"
#include "kxapplication.h"
#include "kxappwindow.h"
#include "kxbone.h"
#include "kxdialogservice.h"
#include "kxfloatproperty.h"
#include "kxmorph.h"
#include "kxobject.h"
#include "kxpanemgr.h"
#include "kxplugin.h"
#include "kxpluginmgr.h"
#include "kxscene.h"
#include "kxscenefile.h"
#include "kxscriptengine.h"
#include "kxskeleton.h"
#include "kxundostack.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWhatsThis>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

// Answers the next dialog the program asks for with the given handler,
// which sees it shown and presses its buttons.
class DialogAnswer
{
public:
    // The handler has to end the dialog itself with accept() or reject(), or by pressing a button
    // that does. The stored callback keeps a pointer to this object, so the object must stay alive
    // and in place for as long as a dialog may still be asked for. Create it before the call that
    // opens the dialog.
    explicit DialogAnswer(std::function<void(QDialog *)> handler)
    {
        m_dialogs << [this, handler](const KxDialogRequest &request) {
            answered = true;
            // A request may come without a dialog object, as a plain message would. It is
            // cancelled without calling the handler, yet answered is already true by then.
            if (!request.dialog)
                return KxDialogAnswer::cancel();
            // show() does not block, so the handler runs straight after it. What the handler does
            // to the dialog is left behind in result(), which is read next.
            request.dialog->show();
            handler(request.dialog);
            // Any result other than Accepted becomes a cancel, and so does a dialog that the
            // handler left open.
            return request.dialog->result() == QDialog::Accepted ? KxDialogAnswer::accept()
                                                                  : KxDialogAnswer::cancel();
        };
    }
    // Tells a dialog that was asked for from one that never came; without it, a save that skipped
    // its options would look like a good one.
    bool answered = false;

private:
    KxScriptedDialogs m_dialogs;
};

// A dot's content as the preset carries it.
struct DotCopy
{
    float x, y;
    QString image;
    double imageScale;
    // Held by plain pointer, and copying a DotCopy copies only the pointers. The records belong to
    // the entries in m_saved, and cleanup() deletes them once from there.
    QList<KxSwayNodeData *> records;
};

// The margin is relative above a magnitude of one and absolute below it, scaled by the first
// argument, so the saved value goes first. For example, 70.123456 written as 70.1235 is off by
// 0.000044 while about 0.0007 is allowed; for 0.125 the margin is a flat 0.00001.
bool near(double a, double b)
{
    // Six significant digits in the script.
    return std::fabs(a - b) <= 1e-5 * std::max(1.0, std::fabs(a));
}

// Stops at the first difference and names it in *why, which must not be null and is left untouched
// when the records match. Callers pass the saved record as a and the rebuilt one as b.
bool sameRecord(const KxSwayNodeData *a, const KxSwayNodeData *b, QString *why)
{
    for (int i = 0; i < 3; ++i) {
        if (!near(a->getPos()[i], b->getPos()[i]) || !near(a->getScale()[i], b->getScale()[i])) {
            *why = QStringLiteral("position or scale");
            return false;
        }
    }
    // Each of the four components is compared with its sign, so a rotation has to come back in the
    // very same form.
    for (int i = 0; i < 4; ++i) {
        if (!near(a->getRot()[i], b->getRot()[i])) {
            *why = QStringLiteral("rotation");
            return false;
        }
    }
    if (!near(a->getGenScale(), b->getGenScale())) {
        *why = QStringLiteral("general scale");
        return false;
    }
    // The key lists are compared before any value, so the loop below can look up each key of a in
    // b without meeting a missing one. Keys are the property objects themselves, so both records
    // must come from the same loaded figure.
    if (a->getPropertyValues().keys() != b->getPropertyValues().keys()) {
        *why = QStringLiteral("property list");
        return false;
    }
    for (auto it = a->getPropertyValues().cbegin(); it != a->getPropertyValues().cend(); ++it) {
        if (!near(it.value(), b->getPropertyValue(it.key()))) {
            *why = QStringLiteral("property %1").arg(it.key()->objectName());
            return false;
        }
    }
    return true;
}

}

// Runs each test in a fresh window with the demo figure loaded and selected. buildLayers() makes
// known layers and copies their content to m_saved; a test then saves, deletes or replaces layers,
// and compareWithSaved() holds the result against those copies. The headless tests hand the work
// to separate posewright runs through scene and script files in m_dir.
class TestKxSwayFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void frameListsTheFigureLayers();
    void filterResults();
    void saveWithFilterFromScripts();
    void presetRebuildsLayers();
    void presetDialog_data();
    void presetDialog();
    void headlessPresetMatchesWindow();
    void headlessSaveResults_data();
    void headlessSaveResults();
    void headlessFilterIsFreed();

private:
    // Two layers with dots at whole and fractional places, one with an
    // image inside the resources folder and one outside, a morph among the
    // posed values, and a third layer that is not saved.
    void buildLayers();
    // Its checks return from this helper alone when they fail, so a caller with more to do asks
    // QTest::currentTestFailed() afterwards.
    void compareWithSaved(const QStringList &titles);
    QString savePreset(bool fromList);
    void posePose(double shoulder, double bend, double smile);
    // Writes a script file of that text and returns its path.
    QString writeScript(const QString &name, const QString &text);
    // Looks the group up on each call instead of keeping a pointer, because tests take the group
    // away with nodeRemoved() or empty it. After nodeRemoved() the figure has no group to work on.
    KxSwayLayerGroup *group() const { return m_pane->getLayerGroupByNode(m_figure); }

    KxAppWindow *m_window = nullptr;
    KxSwayPane *m_pane = nullptr;
    // The loaded figure, set anew by init() for each test and not deleted here; cleanup() clears
    // the scene instead.
    KxSkeleton *m_figure = nullptr;
    // Shared by all tests of the run, so files stay from one test to the next. A test that checks
    // for a missing file has to remove it first or use a name of its own.
    QTemporaryDir m_dir;
    QHash<QString, QList<DotCopy>> m_saved;  // by layer title
};

// Runs once before all tests. The plugin is registered here, ahead of the first window, because
// init() expects createPluginObjects() to have made the Sway pane.
void TestKxSwayFilter::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // No preferred options from an earlier run.
    QSettings().remove(QStringLiteral("Scripts"));
    QString error;
    QVERIFY2(kxPluginMgr->addPlugin(kxSwayPluginDefinition(), &error), qPrintable(error));
}

// Runs before each test, and its order matters: the plugin objects come first so that the pane
// exists when the figure is loaded, and the last check then finds a layer group for that figure.
void TestKxSwayFilter::init()
{
    m_window = new KxAppWindow;
    m_window->createPluginObjects();
    m_pane = qobject_cast<KxSwayPane *>(m_window->getPaneMgr()->findPane(QStringLiteral("KxSwayPane")));
    QVERIFY(m_pane);
    QString error;
    QVERIFY2(m_window->loadFigure(KxTestSupport::dataPath(QStringLiteral("demo-figure.json")), &error),
             qPrintable(error));
    // Loading leaves the figure as the primary selection. Many tests save without selecting
    // anything themselves and rely on this.
    m_figure = qobject_cast<KxSkeleton *>(kxScene->getPrimarySelection());
    QVERIFY(m_figure && group());
    m_window->show();
}

// Runs after each test, also after one that failed halfway, so it must cope with whatever state is
// left. headlessFilterIsFreed() has already deleted the window and set the pointer to null, which
// makes the delete here do nothing.
void TestKxSwayFilter::cleanup()
{
    // DotCopy has no destructor of its own, so the records have to be deleted before the hash is
    // cleared or their pointers would be lost.
    for (const QList<DotCopy> &dots : qAsConst(m_saved)) {
        for (const DotCopy &dot : dots)
            qDeleteAll(dot.records);
    }
    m_saved.clear();
    // Done while the window still exists, so that the edits made by the test do not count as
    // unsaved when it goes.
    kxUndoStack->setClean();
    delete m_window;
    m_window = nullptr;
    kxScene->clear();
}

// Sets four controls so that each dot can be given values of its own; call it before addPose().
// The hip moves by a hundredth of bend, so a bend of 12.5 gives 0.125 and one of -20 gives -0.2.
// The bones and the morph are used without a null check, so the demo figure must have them.
void TestKxSwayFilter::posePose(double shoulder, double bend, double smile)
{
    m_figure->findBone(QStringLiteral("lShoulder"))->getZRotControl()->setStaticValue(float(shoulder));
    m_figure->findBone(QStringLiteral("abdomen"))->getXRotControl()->setStaticValue(float(bend));
    m_figure->findBone(QStringLiteral("hip"))->getYPosControl()->setStaticValue(float(bend / 100));
    auto *morph = qobject_cast<KxMorph *>(m_figure->getObject()->findModifier(QStringLiteral("Smile")));
    morph->getValueChannel()->setStaticValue(float(smile));
}

// Makes three layers with two, two and one dots, then copies everything by value into m_saved. The
// copies are needed because the tests delete the layers and compare the rebuilt ones later. It
// expects the group as init() leaves it, with one empty layer in it.
void TestKxSwayFilter::buildLayers()
{
    KxSwayLayer *first = group()->layerAt(0);
    // The quotes in the title have to be escaped when it is written into the script, so a rebuilt
    // title that matches shows that the escaping works.
    first->setTitle(QStringLiteral("Arms \"up\""));
    posePose(0, 0, 0);
    first->addPose(-40, -30);
    // 70.123456 has more digits than the script keeps, so this dot comes back slightly rounded and
    // depends on the margin in near().
    posePose(70.123456, 12.5, 0.75);
    KxSwayPose *raised = first->addPose(40, -30);
    // 40.5 and -29.25 are exact as floats and short in decimal, so they pass through the script's
    // six digits unchanged. The same goes for the 0.125 and 60.5 used below.
    raised->setPosition(40.5f, -29.25f);
    raised->setImagePath(QStringLiteral("images/icons/whatsthissmallicon.png"));
    raised->setImageScale(1.5);

    KxSwayLayer *second = group()->addLayer(QStringLiteral("Bend"));
    posePose(-20, 30, 0.3);
    KxSwayPose *bent = second->addPose(0, 60);
    bent->setPosition(0.125f, 60.5f);
    // An absolute path, unlike the relative one above. No image is created there, since only the
    // path has to survive the round trip.
    bent->setImagePath(m_dir.filePath(QStringLiteral("elsewhere.png")));
    posePose(-60, -20, 1);
    second->addPose(-80, 50);
    // Brings the figure back to neutral, so the scratch dot records plain zeros for these
    // controls.
    posePose(0, 0, 0);
    // Left out of the preset in most cases below.
    KxSwayLayer *scratch = group()->addLayer(QStringLiteral("Scratch"));
    scratch->addPose(5, 5);

    for (KxSwayLayer *layer : {first, second, scratch}) {
        // Copies are filed by title, so the three titles must differ or two layers would share one
        // list of dots.
        QList<DotCopy> &dots = m_saved[layer->getTitle()];
        for (KxSwayPose *pose : layer->getPoses()) {
            DotCopy copy{pose->getX(), pose->getY(), pose->getImagePath(), pose->getImageScale(), {}};
            for (int i = 0; i < pose->getNumNodeData(); ++i) {
                // A record of its own, not the pose's pointer, because the pose and its data go
                // when the layer is deleted.
                auto *record = new KxSwayNodeData;
                const KxSwayNodeData *from = pose->getNodeData(i);
                record->setPos(from->getPos());
                record->setScale(from->getScale(), from->getGenScale());
                record->setRot(from->getRot());
                for (auto it = from->getPropertyValues().cbegin(); it != from->getPropertyValues().cend(); ++it)
                    record->setPropertyValue(it.key(), it.value());
                copy.records.append(record);
            }
            dots.append(copy);
        }
    }
}

// The group holds the layers named, in order, each with the saved dots.
void TestKxSwayFilter::compareWithSaved(const QStringList &titles)
{
    KxSwayLayerGroup *layers = group();
    // The count is checked before any layer is fetched, so a missing layer is reported as such and
    // layerAt() stays in range.
    QCOMPARE(layers->layerCount(), titles.size());
    for (int l = 0; l < titles.size(); ++l) {
        KxSwayLayer *layer = layers->layerAt(l);
        QCOMPARE(layer->getTitle(), titles.at(l));
        // A title may stand twice in the list, as when a preset is added to layers that already
        // hold it. Both layers are then held against the same saved dots.
        const QList<DotCopy> &dots = m_saved.value(titles.at(l));
        QCOMPARE(layer->getNumPoses(), dots.size());
        for (int d = 0; d < dots.size(); ++d) {
            KxSwayPose *pose = layer->getPose(d);
            QCOMPARE(pose->getX(), dots.at(d).x);
            QCOMPARE(pose->getY(), dots.at(d).y);
            QCOMPARE(pose->getImagePath(), dots.at(d).image);
            QCOMPARE(pose->getImageScale(), dots.at(d).imageScale);
            QCOMPARE(pose->getNumNodeData(), dots.at(d).records.size());
            for (int r = 0; r < pose->getNumNodeData(); ++r) {
                QString why;
                // Node data is compared through sameRecord() because it may have been rounded in
                // the script. The message gives title, dot, record and the part that differs.
                QVERIFY2(sameRecord(dots.at(d).records.at(r), pose->getNodeData(r), &why),
                         qPrintable(QStringLiteral("%1, dot %2, record %3: %4").arg(titles.at(l)).arg(d).arg(r).arg(why)));
            }
        }
    }
}

// Saves through File > Save As > Sway Preset with the options dialog; with
// fromList the scratch layer is unchecked, otherwise it is deleted first.
QString TestKxSwayFilter::savePreset(bool fromList)
{
    // Gives the path of the preset, or an empty string if the action is missing, the dialog did
    // not come or the save failed. Callers need only check for empty. Each call writes the same
    // preset.js again.
    auto *action = qobject_cast<KxSwayFilterAction *>(
        m_window->getActionMgr()->findAction(QStringLiteral("KxSwayFilterAction")));
    if (!action)
        return QString();
    const QString fileName = m_dir.filePath(QStringLiteral("preset.js"));
    // Has to exist before action->save(), which asks for the options dialog from inside the call.
    DialogAnswer answer([&](QDialog *dialog) {
        auto *frame = dialog->findChild<KxSwayFilterFrame *>();
        if (!frame)
            return dialog->reject();
        // The list counts only once "from list" is chosen. Item 2 is the scratch layer, so this
        // branch needs the three layers of buildLayers() still in place.
        if (fromList) {
            frame->getSaveFromListButton()->click();
            QTreeWidget *list = frame->getLayerList();
            list->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
        }
        dialog->grab().save(QStringLiteral("preset-options-frame.png"));
        dialog->accept();
    });
    const int code = action->save(fileName);
    // Both are required: a save that gave 0 without showing its options would not have gone the
    // way these tests are about.
    return answer.answered && code == 0 ? fileName : QString();
}

// The figure starts with one layer titled "Layer 1", so adding another of that name gives two
// equal titles. The rows show the index in column 0 and the title in column 1, and the keys join
// both, as in "Layer 1_1".
void TestKxSwayFilter::frameListsTheFigureLayers()
{
    group()->addLayer(QStringLiteral("Layer 1"));
    group()->addLayer(QStringLiteral("Wave"));
    // A bone stands for its figure.
    kxScene->setPrimarySelection(m_figure->findBone(QStringLiteral("head")));

    // Built only after the layers and the selection are set, because the frame fills its list on
    // construction.
    KxSwayFilterFrame frame;
    QCOMPARE(frame.getTitle(), QStringLiteral("Sway Preset Options"));
    QTreeWidget *list = frame.getLayerList();
    QCOMPARE(list->objectName(), QStringLiteral("layerListView"));
    QCOMPARE(list->topLevelItemCount(), 3);
    QCOMPARE(list->topLevelItem(2)->text(0), QStringLiteral("2"));
    QCOMPARE(list->topLevelItem(2)->text(1), QStringLiteral("Wave"));
    QVERIFY(frame.getSaveAllButton()->isChecked());
    QVERIFY(!list->isEnabled());

    // Same titles, different keys; all layers whatever the check marks.
    list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    // Puts the chosen keys where the static selectedLayerKeys() reads them, so they can be read
    // without the frame.
    frame.applySelection();
    QCOMPARE(KxSwayFilterFrame::selectedLayerKeys(), (QStringList{"Layer 1_0", "Layer 1_1", "Wave_2"}));

    frame.getSaveFromListButton()->click();
    QVERIFY(list->isEnabled());
    // The mark cleared earlier on row 1 is still cleared and now takes effect, so "Layer 1_1"
    // drops out. The other keys keep their numbers: "Wave" stays "Wave_2".
    frame.applySelection();
    QCOMPARE(KxSwayFilterFrame::selectedLayerKeys(), (QStringList{"Layer 1_0", "Wave_2"}));

    // Without a group nothing is listed, and applying empties the keys.
    m_pane->nodeRemoved(m_figure);
    KxSwayFilterFrame empty;
    QCOMPARE(empty.getLayerList()->topLevelItemCount(), 0);
    empty.applySelection();
    QVERIFY(KxSwayFilterFrame::selectedLayerKeys().isEmpty());
}

// Calls the filter directly, without scripts or the host in between, so its own codes show: 0 for
// a written preset, 97 without a selection and 98 for a figure whose layer group is gone.
void TestKxSwayFilter::filterResults()
{
    KxSwayFilter *filter = qobject_cast<KxSwayFilter *>(KxSaveFilter::findFilter(QStringLiteral("KxSwayFilter")));
    QVERIFY(filter);
    QCOMPARE(filter->getDescription(), QStringLiteral("Sway Preset"));
    const QString fileName = m_dir.filePath(QStringLiteral("results.js"));
    QVERIFY(filter->checkBeforeSave().isEmpty());
    // A bone stands for its figure.
    kxScene->setPrimarySelection(m_figure->findBone(QStringLiteral("lHand")));
    QVERIFY(filter->checkBeforeSave().isEmpty());
    QCOMPARE(filter->writePreset(fileName, 0, nullptr), 0);
    // remove() succeeds only on a file that is there, so this proves the preset was written. It
    // also clears the way for the check below that the refused saves leave no file.
    QVERIFY(QFile::remove(fileName));

    kxScene->setPrimarySelection(nullptr);
    QCOMPARE(filter->checkBeforeSave(), QStringLiteral("Please select an item in the scene."));
    QCOMPARE(filter->writePreset(fileName, 0, nullptr), 97);
    QVERIFY(!filter->getResultText(97).isEmpty());

    kxScene->setPrimarySelection(m_figure);
    // Takes away the figure's layer group while the figure itself stays selected, which separates
    // this case from the one with no selection.
    m_pane->nodeRemoved(m_figure);
    QCOMPARE(filter->writePreset(fileName, 0, nullptr), 98);
    QVERIFY(filter->getResultText(98) != filter->getResultText(97));
    QVERIFY(!QFile::exists(fileName));

    // The host shows the filter's own text for its codes.
    QVERIFY(filter->getResultText(98) != KxFileIO::resultText(98));
}

// The script call gives back a number and does not throw on failure; the text for the user goes
// out through the printed signal. Each case therefore checks the code and the last printed line.
void TestKxSwayFilter::saveWithFilterFromScripts()
{
    KxScriptEngine *engine = m_window->scriptEngine();
    QSignalSpy printed(engine, &KxScriptEngine::printed);
    const QString fileName = m_dir.filePath(QStringLiteral("scripted.js"));
    const QString call = QStringLiteral("MainWindow.saveWithFilter(\"%1\", \"%2\")");
    QCOMPARE(engine->evaluate(call.arg(QStringLiteral("KxSwayFilter"), fileName)).toInt32(), 0);
    QVERIFY(QFile::exists(fileName));

    // A refusal is a result, its text printed.
    kxScene->setPrimarySelection(nullptr);
    // The code is Refused here, not the 97 that writePreset() gives when called directly, and the
    // printed text is the one from checkBeforeSave().
    QCOMPARE(engine->evaluate(call.arg(QStringLiteral("KxSwayFilter"), fileName)).toInt32(), int(KxFileIO::Refused));
    QVERIFY(!printed.isEmpty());
    QCOMPARE(printed.last().at(0).toString(), QStringLiteral("Please select an item in the scene."));
    QCOMPARE(engine->evaluate(call.arg(QStringLiteral("NoSuchFilter"), fileName)).toInt32(), int(KxFileIO::NoFilter));
    QVERIFY(printed.last().at(0).toString().startsWith(QStringLiteral("NoSuchFilter")));

    // A preset the disk cannot take, or too large to write, is a failure
    // code with its text, and the old file stays.
    kxScene->setPrimarySelection(m_figure);
    // Kept to show that the failing saves below leave the file alone. It must not be empty, or the
    // final comparison would say little.
    const QByteArray old = KxTestSupport::fileBytes(fileName);
    QVERIFY(!old.isEmpty());
    int code = 0;
    {
        // The limit holds only inside this block. The code is carried out in a variable so that
        // the checks, and whatever the test log writes, come after the limit is lifted.
        KxTestSupport::FileSizeLimit full(0);
        QVERIFY(full.isActive());
        code = engine->evaluate(call.arg(QStringLiteral("KxSwayFilter"), fileName)).toInt32();
    }
    QCOMPARE(code, int(KxFileIO::WriteFailed));
    QCOMPARE(printed.last().at(0).toString(), KxFileIO::resultText(KxFileIO::WriteFailed));
    // The preset saved at the start of this test is larger than 100 bytes, so the same save now
    // fails as too large. The limit is static, and the guard resets it even when a check returns
    // early.
    KxScript::setMaxScriptBytes(100);
    const auto restore = qScopeGuard([] { KxScript::setMaxScriptBytes(KxScript::MaxScriptBytes); });
    QCOMPARE(engine->evaluate(call.arg(QStringLiteral("KxSwayFilter"), fileName)).toInt32(), int(KxFileIO::TooLarge));
    QCOMPARE(printed.last().at(0).toString(), KxFileIO::resultText(KxFileIO::TooLarge));
    QCOMPARE(KxTestSupport::fileBytes(fileName), old);
}

// Saves two layers, deletes them and lets the preset build them again, then runs the same preset
// with nothing selected.
void TestKxSwayFilter::presetRebuildsLayers()
{
    buildLayers();
    // Without the scratch layer, the plain "save all" choice gives a preset of exactly two layers.
    group()->removeLayer(group()->layerAt(2));
    const QString preset = savePreset(false);
    QVERIFY(!preset.isEmpty());

    // Empties the group but keeps it, so group() can still be used on the next line.
    m_pane->deleteAllLayers(m_figure);
    QCOMPARE(group()->layerCount(), 0);
    QString error;
    QVERIFY2(m_window->runScript(preset, &error), qPrintable(error));
    compareWithSaved({QStringLiteral("Arms \"up\""), QStringLiteral("Bend")});
    if (QTest::currentTestFailed())
        return;
    // The last layer the preset adds is the one showing.
    QCOMPARE(m_pane->getActiveLayer()->getTitle(), QStringLiteral("Bend"));

    // Without a figure the preset warns and changes nothing.
    kxScene->setPrimarySelection(nullptr);
    QString warning;
    // Has no handler to answer with; it serves to record the requests, so the warning can be read
    // from it afterwards.
    KxScriptedDialogs dismiss;
    // The run still counts as a success: the preset reports the missing figure with a message, not
    // with a script error.
    QVERIFY2(m_window->runScript(preset, &error), qPrintable(error));
    QCOMPARE(dismiss.requests.size(), 1);
    warning = dismiss.requests.constFirst().text;
    QCOMPARE(warning, QStringLiteral("This action requires an item within the scene to be selected."));
    QCOMPARE(group()->layerCount(), 2);
}

void TestKxSwayFilter::presetDialog_data()
{
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("fromList");
    QTest::addColumn<QStringList>("titles");
    // The group holds three layers when the preset runs. Replacing drops them all, "Scratch"
    // included, and leaves the two from the preset.
    QTest::newRow("replace all layers") << true << false << QStringList{"Arms \"up\"", "Bend"};
    // The three layers stay and the preset adds to them. Its "Bend" is unchecked in the dialog, so
    // only "Arms" comes on top, which makes four layers with that title first and last.
    QTest::newRow("from list, add") << false << true << QStringList{"Arms \"up\"", "Bend", "Scratch", "Arms \"up\""};
}

void TestKxSwayFilter::presetDialog()
{
    QFETCH(bool, replace);
    QFETCH(bool, fromList);
    QFETCH(QStringList, titles);

    buildLayers();
    // The scratch layer is only unchecked, so the preset holds two layers while the figure keeps
    // all three.
    const QString preset = savePreset(true);
    QVERIFY(!preset.isEmpty());

    // The handler only gathers what it sees. A failing check inside it would return from the
    // handler alone, so the checks come after the script has run.
    QString seenCaption;
    QStringList seenItems;
    QString seenHelp;
    bool fixedSize = false;
    bool helpEntersWhatsThis = false;
    DialogAnswer answer([&](QDialog *dialog) {
        seenCaption = dialog->windowTitle();
        seenHelp = dialog->whatsThis();
        fixedSize = dialog->minimumSize() == dialog->maximumSize();
        // The help button: the drawn icon, and the window's What's This.
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            // The icon is part of the condition: a help button without one is not clicked, and
            // helpEntersWhatsThis then stays false.
            if (button->toolTip() == QStringLiteral("Click for interactive help") && !button->icon().isNull()) {
                button->click();
                helpEntersWhatsThis = QWhatsThis::inWhatsThisMode();
                // Ends the mode at once, so it does not last into the rest of the dialog's
                // handling.
                QWhatsThis::leaveWhatsThisMode();
            }
        }
        auto *list = dialog->findChild<QTreeWidget *>();
        // These are the layers the preset file carries, not those of the figure, so "Scratch" must
        // not be among them.
        for (int i = 0; list && i < list->topLevelItemCount(); ++i)
            seenItems << list->topLevelItem(i)->text(1);
        dialog->grab().save(QStringLiteral("preset-dialog.png"));
        if (auto *tabs = dialog->findChild<QTabWidget *>()) {
            tabs->setCurrentIndex(1);
            dialog->grab().save(QStringLiteral("preset-dialog-preferences.png"));
            // Goes back to the first tab, so the dialog is left as it opened after the second
            // picture.
            tabs->setCurrentIndex(0);
        }
        dialog->findChild<QComboBox *>()->setCurrentText(replace ? QStringLiteral("Replace All Layers")
                                                                 : QStringLiteral("Add to Layers"));
        // Keep these options as the preferred ones.
        for (QCheckBox *box : dialog->findChildren<QCheckBox *>()) {
            // text() includes the ampersand that marks the shortcut key, so it has to be part of
            // the comparison, as with "&Accept" and "&Help" below.
            if (box->text() == QStringLiteral("Set &Preferred Options on Accept"))
                box->setChecked(true);
        }
        if (fromList) {
            // The list's check marks count only when this group box is checked. Row 1 is "Bend",
            // which leaves "Arms" as the one layer to add.
            for (QGroupBox *box : dialog->findChildren<QGroupBox *>()) {
                if (box->title() == QStringLiteral("From List :"))
                    box->setChecked(true);
            }
            list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        }
        // Comes last, since accepting closes the dialog with the options as they stand at that
        // moment.
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("&Accept"))
                button->click();
        }
    });
    // Control held: the dialog opens.
    QTest::keyPress(m_window, Qt::Key_Control, Qt::ControlModifier);
    QString error;
    // The result is kept and checked after the release; a check that returned here would leave
    // Control held for the tests that follow.
    const bool ran = m_window->runScript(preset, &error);
    QTest::keyRelease(m_window, Qt::Key_Control, Qt::NoModifier);
    QVERIFY2(ran, qPrintable(error));
    QVERIFY(answer.answered);
    QCOMPARE(seenCaption, QStringLiteral("Sway Preset (preset.js)"));
    QCOMPARE(seenItems, (QStringList{"Arms \"up\"", "Bend"}));
    QVERIFY(fixedSize);
    QVERIFY(helpEntersWhatsThis);
    // The help text shows when the preset file was last changed, so the file must not be written
    // again between the run and this check.
    QVERIFY2(seenHelp.contains(QFileInfo(preset).lastModified().toString(QStringLiteral("dddd, MMMM d yyyy h:mm ap"))),
             qPrintable(seenHelp));
    // The Help menu's entry is that same host action.
    QAction *whatsThis = m_window->getActionMgr()->findAction(QStringLiteral("KxWhatsThisAction"));
    QVERIFY(whatsThis);
    bool inHelpMenu = false;
    for (QAction *menu : m_window->menuBar()->actions()) {
        if (menu->menu() && menu->text() == QStringLiteral("&Help"))
            inHelpMenu = menu->menu()->actions().contains(whatsThis);
    }
    QVERIFY(inHelpMenu);
    compareWithSaved(titles);
    if (QTest::currentTestFailed())
        return;

    // Shift held: the preferred options, without the dialog. Replacing gives
    // the same layers again; adding would double them.
    if (replace) {
        // Uses the options stored when the dialog above was accepted with its preferred box
        // checked, so this part depends on that first run.
        QTest::keyPress(m_window, Qt::Key_Shift, Qt::ShiftModifier);
        const bool again = m_window->runScript(preset, &error);
        QTest::keyRelease(m_window, Qt::Key_Shift, Qt::NoModifier);
        QVERIFY2(again, qPrintable(error));
        compareWithSaved(titles);
    }
}

// Gives an empty string when the file cannot be opened. The file is closed on return, so its text
// is on disk before a posewright run reads it. An older script of the same name is overwritten.
QString TestKxSwayFilter::writeScript(const QString &name, const QString &text)
{
    const QString fileName = m_dir.filePath(name);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(text.toUtf8());
    return fileName;
}

namespace {

// Runs the built posewright; empty when it ended with 0, else why not.
// Its standard output goes to *output, its error output to *errors.
QString runPosewright(const QStringList &arguments, QString *output = nullptr, QString *errors = nullptr)
{
    // Both outputs are handed over before the result is judged, so a caller can look at them after
    // a failed run too.
    const KxTestSupport::PosewrightRun run = KxTestSupport::runPosewright(arguments);
    if (output)
        *output = run.out;
    if (errors)
        *errors = run.err;
    return run.failure();
}

// A file that cannot be opened reads as empty text, so two missing files would compare as equal.
// Callers also check the content for that reason.
QString readText(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A script that saves a preset of the selected figure to the file named
// and fails unless it was saved.
QString savingScript(const QString &fileName)
{
    // %1 stands without quotes because literal() supplies them along with the escaping. The thrown
    // error turns a refused save into a failed run, which runPosewright() reports.
    return QStringLiteral("var code = MainWindow.saveWithFilter(\"KxSwayFilter\", %1);\n"
                          "if (code != 0) throw new Error(\"saveWithFilter gave \" + code);\n")
        .arg(KxSwayPresetWriter::literal(fileName));
}

}

// Uses the preset text as the measure: one scene file is saved with and without a window, rebuilt
// from the preset and saved once more, and the text must be the same each time. Each step is a
// process of its own, so only files carry anything over.
void TestKxSwayFilter::headlessPresetMatchesWindow()
{
    buildLayers();
    group()->removeLayer(group()->layerAt(2));
    const QString scene = m_dir.filePath(QStringLiteral("two-layers.pws"));
    QString error;
    QVERIFY2(m_window->saveScene(scene, &error), qPrintable(error));

    const QString windowPreset = m_dir.filePath(QStringLiteral("window-preset.js"));
    const QString headlessPreset = m_dir.filePath(QStringLiteral("headless-preset.js"));
    // The run with a window is told to end by --quit; the --no-gui runs are not given it.
    QString failure = runPosewright({QStringLiteral("--no-state"), QStringLiteral("--scene"), scene,
                                     QStringLiteral("--script"), writeScript(QStringLiteral("save-window.js"), savingScript(windowPreset)),
                                     QStringLiteral("--quit")});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = runPosewright({QStringLiteral("--no-gui"), QStringLiteral("--scene"), scene,
                             QStringLiteral("--script"), writeScript(QStringLiteral("save-headless.js"), savingScript(headlessPreset))});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const QString text = readText(headlessPreset);
    QCOMPARE(text, readText(windowPreset));
    // Both layers, all their dots.
    QCOMPARE(text.count(QStringLiteral("// Layer Section")), 2);
    QCOMPARE(text.count(QStringLiteral("// Pose Section")), 4);
    // The place given to the first "Bend" dot by setPosition(), with its fractions intact.
    QVERIFY(text.contains(QStringLiteral("oLayer.newPose( 0.125, 60.5 );")));

    // Run back on the figure in the window, its layers gone first: the
    // rebuilt layers give the same preset again.
    const QString rebuilt = m_dir.filePath(QStringLiteral("rebuilt.pws"));
    const QString clear = writeScript(QStringLiteral("clear.js"),
                                      QStringLiteral("MainWindow.getPaneMgr().findPane(\"KxSwayPane\")"
                                                     ".deleteAllLayers(Scene.getPrimarySelection());\n"));
    // The scripts run in the order given: the layers are cleared first, then the preset builds
    // them anew, and only then is the scene saved. The other way round, the saved scene would have
    // no layers.
    failure = runPosewright({QStringLiteral("--no-state"), QStringLiteral("--scene"), scene, QStringLiteral("--script"),
                             clear, QStringLiteral("--script"), headlessPreset, QStringLiteral("--save"), rebuilt,
                             QStringLiteral("--quit")});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString again = m_dir.filePath(QStringLiteral("again-preset.js"));
    failure = runPosewright({QStringLiteral("--no-gui"), QStringLiteral("--scene"), rebuilt,
                             QStringLiteral("--script"), writeScript(QStringLiteral("save-again.js"), savingScript(again))});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(readText(again), text);

    // Without a window the preset finds no pane: it says so and the scene
    // keeps its layers.
    QString errors;
    const QString kept = m_dir.filePath(QStringLiteral("kept.pws"));
    // The preset gives up without failing the run, so the message has to be looked for in the
    // error output, and --save still writes the scene.
    failure = runPosewright({QStringLiteral("--no-gui"), QStringLiteral("--scene"), scene, QStringLiteral("--script"),
                             headlessPreset, QStringLiteral("--save"), kept},
                            nullptr, &errors);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(errors.contains(QStringLiteral("Cannot find Sway Pane. Loading will be aborted.")), qPrintable(errors));
    const QString keptPreset = m_dir.filePath(QStringLiteral("kept-preset.js"));
    failure = runPosewright({QStringLiteral("--no-gui"), QStringLiteral("--scene"), kept,
                             QStringLiteral("--script"), writeScript(QStringLiteral("save-kept.js"), savingScript(keptPreset))});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The scene saved after the aborted preset gives the same text, so no layer was lost or added.
    QCOMPARE(readText(keptPreset), text);
}

// Each row gives script text to run first, the filter class to ask for, and the code and message
// expected. The codes come from different steps: Refused before writing, NoFilter when the class
// gives no filter, and NoLayerGroup from the filter itself.
void TestKxSwayFilter::headlessSaveResults_data()
{
    QTest::addColumn<QString>("prelude");
    QTest::addColumn<QString>("filterClass");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("no selected figure") << QStringLiteral("Scene.setPrimarySelection(null);") << QStringLiteral("KxSwayFilter")
                                        << int(KxFileIO::Refused) << QStringLiteral("Please select an item in the scene.");
    QTest::newRow("unknown filter class") << QString() << QStringLiteral("NoSuchFilter") << int(KxFileIO::NoFilter)
                                          << QStringLiteral("NoSuchFilter: No filter for this kind of file is installed.");
    // A registered class that is not a save filter is not made.
    QTest::newRow("class that is no filter") << QString() << QStringLiteral("KxSwayPane") << int(KxFileIO::NoFilter)
                                             << QStringLiteral("KxSwayPane: No filter for this kind of file is installed.");
    // Loaded without a window, the figure has no layers, whereas the pane in init() gives it a
    // group with one. Selecting it by name gets the save past the check for a selection.
    QTest::newRow("figure without layers") << QStringLiteral("Scene.setPrimarySelection(Scene.findNode(\"Demo\"));")
                                           << QStringLiteral("KxSwayFilter") << int(KxSwayFilter::NoLayerGroup)
                                           << QStringLiteral("The selected item has no Sway layers.");
}

void TestKxSwayFilter::headlessSaveResults()
{
    QFETCH(QString, prelude);
    QFETCH(QString, filterClass);
    QFETCH(int, code);
    QFETCH(QString, message);

    const QString preset = m_dir.filePath(QStringLiteral("refused.js"));
    // Every row uses the same file name, so a leftover is removed first and the check at the end
    // speaks only for this run.
    QFile::remove(preset);
    const QString script = writeScript(
        QStringLiteral("refused-save.js"),
        prelude + QStringLiteral("\nprint(\"code \" + MainWindow.saveWithFilter(%1, %2));\n")
                      .arg(KxSwayPresetWriter::literal(filterClass), KxSwayPresetWriter::literal(preset)));
    QString output;
    const QString failure = runPosewright({QStringLiteral("--no-gui"), QStringLiteral("--figure"),
                                           KxTestSupport::dataPath(QStringLiteral("demo-figure.json")),
                                           QStringLiteral("--script"), script},
                                          &output);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Exactly two lines in this order: the message printed during the save, then the script's own
    // line such as "code 98". Skipping empty parts drops the piece after the last line break.
    QCOMPARE(output.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{message, QStringLiteral("code %1").arg(code)}));
    QVERIFY(!QFile::exists(preset));
}

// Does the save without a window inside the test's own process, where the list of filters can be
// looked at before and after. The filter has to be made for the one call and be gone when it
// returns.
void TestKxSwayFilter::headlessFilterIsFreed()
{
    buildLayers();
    const QString scene = m_dir.filePath(QStringLiteral("freed.pws"));
    QString error;
    QVERIFY2(m_window->saveScene(scene, &error), qPrintable(error));
    delete m_window;
    // Keeps cleanup() from deleting the window a second time. m_pane and m_figure are not used
    // from here on.
    m_window = nullptr;
    QVERIFY(!kxApp->usingInterface());
    // The window's filter went with it, so one found during the save below must have been made for
    // that save.
    QVERIFY(KxSaveFilter::getFilters().isEmpty());
    QVERIFY2(KxSceneFile::load(scene, &error), qPrintable(error));

    const QString preset = m_dir.filePath(QStringLiteral("freed.js"));
    // An engine of its own, since the one the other tests use belongs to the deleted window.
    KxScriptEngine engine;
    const QString call = QStringLiteral("MainWindow.saveWithFilter(\"KxSwayFilter\", %1)").arg(KxSwayPresetWriter::literal(preset));
    QCOMPARE(engine.evaluate(call).toInt32(), 0);
    QVERIFY(KxSaveFilter::getFilters().isEmpty());
    // The three layers the file brought, all chosen.
    QCOMPARE(KxSwayFilterFrame::selectedLayerKeys(), (QStringList{"Arms \"up\"_0", "Bend_1", "Scratch_2"}));
    QCOMPARE(readText(preset).count(QStringLiteral("// Layer Section")), 3);
}

// Makes the QApplication that the widgets need and runs the private slots as tests. The moc file
// is included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestKxSwayFilter)
#include "tst_kxswayfilter.moc"
