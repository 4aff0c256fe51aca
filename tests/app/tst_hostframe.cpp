// The host's frame classes that plug-ins build on: actions and their
// manager, action menus, the node menu, the float slider, the style, the
// file-name helpers and the save flow.

#include "kxaction.h"
#include "kxactionmenu.h"
#include "kxactionmgr.h"
#include "kxbasicdialog.h"
#include "kxfigureloader.h"
#include "kxfileio.h"
#include "kxfileioframe.h"
#include "kxfloatslider.h"
#include "kxdialogservice.h"
#include "kxnode.h"
#include "kxnodemenu.h"
#include "kxsavefilter.h"
#include "kxsavefilteraction.h"
#include "kxscene.h"
#include "kxskeleton.h"
#include "kxstyle.h"
#include "kxtestsupport.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QtTest>

// Counts its runs instead of doing any work, so a test can tell how often executeAction was
// reached. The tests look it up as "KxTestCommand", the class name, and not by its text "Command".
class KxTestCommand : public KxAction
{
    Q_OBJECT
public:
    KxTestCommand() : KxAction(QStringLiteral("Command"), QStringLiteral("Runs the command.")) {}
    int runs = 0;
public Q_SLOTS:
    void executeAction() override { ++runs; }
};

// Being checkable, it keeps toggles and runs apart: toggleAction records each new state in order,
// executeAction only counts. A test can then show which of the two slots a trigger reached.
class KxTestOption : public KxAction
{
    Q_OBJECT
public:
    KxTestOption() : KxAction(QStringLiteral("Option"), QString()) { setCheckable(true); }
    QList<bool> toggles;
    int runs = 0;
public Q_SLOTS:
    void executeAction() override { ++runs; }
    void toggleAction(bool onOff) override { toggles << onOff; }
};

// Counts the calls of applySelection, so the filter can tell whether the options were applied
// exactly once before it was asked to write.
class KxTestFrame : public KxFileIOFrame
{
    Q_OBJECT
public:
    KxTestFrame() : KxFileIOFrame(QStringLiteral("Test Options")) {}
    void applySelection() override { ++applied; }
    int applied = 0;
};

// Writes nothing to disk. A test sets withFrame, fileFilter, check and code before saving, then
// reads what the save flow did from written, lastMode, frameApplied and lastFrame.
class KxTestFilter : public KxSaveFilter
{
    Q_OBJECT
public:
    KxTestFilter() : KxSaveFilter(QStringLiteral("Test Format")) {}
    // Null means the filter has no options, and the save flow then shows no options dialog.
    // Otherwise the frame is made without a parent and handed over: whoever asked for it has to
    // delete it, which saveFlowReturnsFilterCode checks through lastFrame.
    KxOptionsFrame *createOptionsFrame() override
    {
        if (!withFrame)
            return nullptr;
        lastFrame = new KxTestFrame;
        return lastFrame;
    }
    QString checkBeforeSave() override { return check; }
    int getFileMode() const override { return 1; }
    QString getFileFilter() const override { return fileFilter; }
    // Records the call before returning code, so a failing filter still counts as having been
    // called. The cast relies on options having come from createOptionsFrame, which makes nothing
    // but KxTestFrame. With a null options, frameApplied is false.
    int writePreset(const QString &fileName, int mode, KxOptionsFrame *options) override
    {
        written << fileName;
        lastMode = mode;
        frameApplied = options && static_cast<KxTestFrame *>(options)->applied == 1;
        return code;
    }
    bool withFrame = true;
    QString fileFilter;
    QString check;
    int code = Success;
    QStringList written;
    // Differs from the 1 that getFileMode returns, so a mode that was never passed on shows up.
    int lastMode = -1;
    bool frameApplied = false;
    // A QPointer becomes null when the frame is destroyed, so it can be tested after the save
    // without touching freed memory.
    QPointer<KxTestFrame> lastFrame;
};

// Knows its filter only by class name. The tests construct a KxTestFilter first and then call
// init(), after which getFilter() returns that very object although nobody passed it in.
class KxTestFilterAction : public KxSaveFilterAction
{
    Q_OBJECT
public:
    KxTestFilterAction() : KxSaveFilterAction(QStringLiteral("KxTestFilter")) {}
};

class TestHostFrame : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void actionsFoundByClassRunExecute();
    void checkableActionReportsToggles();
    void actionMenuInsertsByClassName();

    void nodeMenuListsFiguresNotBones();
    void nodeMenuSurvivesDeletedNode();

    // Qt Test pairs a slot ending in _data with the test of the same name: it runs first to fill
    // the table, and the test then runs once for each row.
    void floatSliderText_data();
    void floatSliderText();
    void styleTellsDotsApart();
    void styleDotFillsEachSize();

    void fileNameHelpers_data();
    void fileNameHelpers();
    void copyFileKeepsData();

    void saveFlowReturnsFilterCode_data();
    void saveFlowReturnsFilterCode();
    void typedNameGetsFilterExtension_data();
    void typedNameGetsFilterExtension();
    void dialogServiceAnswers_data();
    void dialogServiceAnswers();
};

// Qt Test calls this after each test and each data row, even when a check failed. The scene is
// shared by the whole program, so nodes left in it would turn up in the node lists of a later
// test.
void TestHostFrame::cleanup()
{
    kxScene->clear();
}

void TestHostFrame::actionsFoundByClassRunExecute()
{
    KxActionMgr mgr;
    auto *command = new KxTestCommand;
    QVERIFY(mgr.addAction(command));
    QVERIFY(command->isInitialized());
    QCOMPARE(mgr.findAction(QStringLiteral("KxTestCommand")), command);
    QCOMPARE(mgr.findAction(QStringLiteral("KxNoSuchAction")), nullptr);
    // A second action of the same class is refused.
    QVERIFY(!mgr.addAction(new KxTestCommand));
    // Still one: the refused action did not get into the list beside the first.
    QCOMPARE(mgr.getActions().size(), 1);

    mgr.findAction(QStringLiteral("KxTestCommand"))->trigger();
    QCOMPARE(command->runs, 1);

    QMenu menu;
    QVERIFY(mgr.addActionToMenu(QStringLiteral("KxTestCommand"), &menu));
    QVERIFY(!mgr.addActionToMenu(QStringLiteral("KxNoSuchAction"), &menu));
    QCOMPARE(menu.actions().size(), 1);
    // Triggering the menu's entry takes the count from 1 to 2, so the entry leads to the same
    // command object that the manager holds.
    menu.actions().first()->trigger();
    QCOMPARE(command->runs, 2);

    delete command;  // the manager forgets an action deleted elsewhere
    QCOMPARE(mgr.findAction(QStringLiteral("KxTestCommand")), nullptr);
}

void TestHostFrame::checkableActionReportsToggles()
{
    KxActionMgr mgr;
    auto *option = new KxTestOption;
    mgr.addAction(option);
    option->trigger();  // the user toggles it on
    option->setOn(false);  // a bound option turns it off
    option->setOn(false);  // the same state again ends the exchange
    // The trigger adds true, the first setOn(false) adds false, the second adds nothing. Were the
    // repeated state reported too, an option and an action that pass their state on to each other
    // would never stop.
    QCOMPARE(option->toggles, (QList<bool>{true, false}));
    // A checkable action reports through toggleAction alone; its trigger must not run
    // executeAction as well.
    QCOMPARE(option->runs, 0);
    QVERIFY(!option->isChecked());
}

void TestHostFrame::actionMenuInsertsByClassName()
{
    KxActionMgr mgr;
    mgr.addAction(new KxTestCommand);
    mgr.addAction(new KxTestOption);
    // The menu is given the manager because it has to turn class names into actions.
    KxActionMenu menu(QString(), nullptr, &mgr);
    // Position -1 appends and 0 puts the entry in front. The menu grows from Command to Command,
    // separator, and then to Option, Command, separator. The unknown name adds nothing, which
    // leaves three entries.
    QVERIFY(menu.insertAction(QStringLiteral("KxTestCommand"), -1));
    menu.insertSeparator(-1);
    QVERIFY(menu.insertAction(QStringLiteral("KxTestOption"), 0));
    QVERIFY(!menu.insertAction(QStringLiteral("KxMissing"), -1));
    const QList<QAction *> entries = menu.actions();
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries.at(0)->text(), QStringLiteral("Option"));
    QCOMPARE(entries.at(1)->text(), QStringLiteral("Command"));
    QVERIFY(entries.at(2)->isSeparator());
}

void TestHostFrame::nodeMenuListsFiguresNotBones()
{
    QString error;
    // A failed load gives null and puts the reason in error, which the next check prints.
    KxSkeleton *figure = KxFigureLoader::load(KxTestSupport::dataPath(QStringLiteral("demo-figure.json")), &error);
    QVERIFY2(figure, qPrintable(error));
    kxScene->addNode(figure);
    auto *prop = new KxNode(QStringLiteral("Lamp"));
    kxScene->addNode(prop);
    auto *hidden = new KxNode(QStringLiteral("Hidden"));
    hidden->setHidden(true);
    kxScene->addNode(hidden);
    // The test added three nodes itself, so a larger count proves that the scene lists bones.
    // Without them, the check that the menu leaves bones out would prove nothing.
    QVERIFY(kxScene->getNumNodes() > 3);  // the bones are listed too

    // With true the combo box starts with a "None" entry, so the figure is entry 1 and the lamp
    // entry 2. nodeMenuSurvivesDeletedNode passes false, and there entry 0 is already a node.
    KxNodeMenu menu(nullptr, QStringLiteral("Figure"), true);
    QCOMPARE(menu.getNodeList(), (QList<KxNode *>{figure, prop}));
    auto *combo = menu.findChild<QComboBox *>();
    QVERIFY(combo);
    QCOMPARE(combo->count(), 3);  // "None", the figure, the lamp

    // Both spies are attached before selectNode, as otherwise a signal sent by that call would be
    // missed and the count of 0 would mean nothing.
    QSignalSpy shown(&menu, &KxNodeMenu::aboutToShowMenu);
    QSignalSpy chosen(&menu, &KxNodeMenu::selectionChanged);
    menu.selectNode(figure);
    QCOMPARE(menu.getCurrent(), figure);
    QCOMPARE(chosen.count(), 0);  // only a choice of the user is signalled
    // The key goes through the combo box as a user's would, moving from the figure to the lamp
    // below it, and so has to be signalled.
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(menu.getCurrent(), prop);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).value<KxNode *>(), prop);
    combo->showPopup();
    QCOMPARE(shown.count(), 1);
    combo->hidePopup();
}

void TestHostFrame::nodeMenuSurvivesDeletedNode()
{
    auto *a = new KxNode(QStringLiteral("A"));
    auto *b = new KxNode(QStringLiteral("B"));
    kxScene->addNode(a);
    kxScene->addNode(b);
    KxNodeMenu menu(nullptr, QString(), false);
    menu.setNodeList({a, b});
    menu.selectNode(a);
    // The menu has to notice the removal by itself, since setNodeList is not called again. The
    // pointer a is not used after this line.
    kxScene->removeNode(a);
    QCOMPARE(menu.getCurrent(), nullptr);
    QCOMPARE(menu.getNodeList(), (QList<KxNode *>{b}));
    auto *combo = menu.findChild<QComboBox *>();
    combo->setCurrentIndex(0);  // the stale entry of A
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
    // sends it by hand. Picking the stale entry has to give no node rather than a pointer to the
    // removed one.
    emit combo->activated(0);
    QCOMPARE(menu.getCurrent(), nullptr);
}

void TestHostFrame::floatSliderText_data()
{
    QTest::addColumn<bool>("percent");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("emitted");
    QTest::newRow("plain") << false << "0.75" << 0.75f << "0.75" << 1;
    QTest::newRow("percent") << true << "150%" << 1.5f << "150%" << 1;
    // With percent display a bare number is read as a percentage too: 40 becomes 40 / 100 = 0.4,
    // and the text gains its sign.
    QTest::newRow("percent without sign") << true << "40" << 0.4f << "40%" << 1;
    QTest::newRow("negative kept") << true << "-25%" << -0.25f << "-25%" << 1;
    // Typed values are not clamped to the slider's range: 7 stays 7.
    QTest::newRow("past the range") << false << "7" << 7.0f << "7" << 1;
    // Text that is no number leaves the value at the 0.5 set beforehand, shows it again as "50%"
    // and signals nothing.
    QTest::newRow("garbage restored") << true << "abc" << 0.5f << "50%" << 0;
}

void TestHostFrame::floatSliderText()
{
    QFETCH(bool, percent);
    QFETCH(QString, typed);
    QFETCH(float, value);
    QFETCH(QString, shown);
    QFETCH(int, emitted);
    KxFloatSlider slider(QString(), nullptr);
    slider.setDisplayAsPercent(percent);
    slider.setTextEditable(true);
    // Set before the spy is attached, so this change is not counted. The valid rows all type
    // something other than 0.5, so each of them is a real change.
    slider.setValue(0.5f);
    QSignalSpy spy(&slider, &KxFloatSlider::valueChanged);
    auto *edit = slider.findChild<QLineEdit *>();
    QVERIFY(edit && !edit->isReadOnly());
    edit->setText(typed);
    // setText does not finish an edit. The signal is sent by hand, as Enter or leaving the field
    // would send it.
    emit edit->editingFinished();
    QCOMPARE(slider.value(), value);
    QCOMPARE(slider.text(), shown);
    QCOMPARE(spy.count(), emitted);
}

void TestHostFrame::styleTellsDotsApart()
{
    KxStyle style;
    // The style's own metrics and elements are reached by their offset from Qt's custom base
    // values. The offsets here have to agree with those that KxStyle answers to.
    const int d = style.pixelMetric(QStyle::PixelMetric(QStyle::PM_CustomBase + 0x41));
    const int c = style.pixelMetric(QStyle::PixelMetric(QStyle::PM_CustomBase + 0x42));
    QVERIFY(d >= 5);
    QVERIFY(c >= 5);
    const QStyle::State states[3] = {QStyle::State_None, QStyle::State_Selected, QStyle::State_Active};
    QList<QRgb> centres;
    for (QStyle::State state : states) {
        QImage image(d, d, QImage::Format_ARGB32);
        // A new QImage has undefined contents. Clearing it ensures that any alpha found at the
        // centre was painted by the style.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOption option;
        option.rect = QRect(0, 0, d, d);
        option.state = state;
        style.drawPrimitive(QStyle::PrimitiveElement(QStyle::PE_CustomBase + 0x3e), &option, &painter);
        // Ends the painting before the pixels are read.
        painter.end();
        const QRgb centre = image.pixel(d / 2, d / 2);
        QVERIFY(qAlpha(centre) > 0);
        centres << centre;
    }
    // Each pair is compared, because two different neighbours would not rule out that the first
    // and the last look alike.
    QVERIFY(centres[0] != centres[1]);
    QVERIFY(centres[0] != centres[2]);
    QVERIFY(centres[1] != centres[2]);
}

// Dots of one kind are drawn from a cached picture: each size gets its own.
void TestHostFrame::styleDotFillsEachSize()
{
    KxStyle style;
    // The second 8 comes back to a size already drawn, after a larger one. A picture of 8 pixels
    // reused as it is for size 24 would not reach the pixel at (21, 12) checked below.
    for (int size : {8, 24, 8, 40}) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOption option;
        option.rect = QRect(0, 0, size, size);
        option.state = QStyle::State_Active;
        style.drawPrimitive(QStyle::PrimitiveElement(QStyle::PE_CustomBase + 0x3e), &option, &painter);
        painter.end();
        // rgb() gives the colour with full alpha, so the two pixels compared with it have to be
        // fully opaque as well.
        const QRgb fill = KxStyle::dotColor(QStyle::State_Active).rgb();
        QCOMPARE(image.pixel(size / 2, size / 2), fill);
        QCOMPARE(image.pixel(size - 3, size / 2), fill);
        // The corner stays clear: the dot must not fill its whole square.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
}

// The extension includes its dot and starts at the last one, so "b.tar.gz" splits into "b.tar" and
// ".gz". A leading dot starts no extension, nor does a dot in a folder's name. The directory comes
// without a closing slash and is empty if the path has none.
void TestHostFrame::fileNameHelpers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("dir");
    QTest::newRow("full") << "/res/runtime/dots/smile.png" << "smile.png" << ".png" << "smile" << "/res/runtime/dots";
    QTest::newRow("two dots") << "/a/b.tar.gz" << "b.tar.gz" << ".gz" << "b.tar" << "/a";
    QTest::newRow("no extension") << "/a/readme" << "readme" << "" << "readme" << "/a";
    QTest::newRow("hidden file") << "/a/.profile" << ".profile" << "" << ".profile" << "/a";
    QTest::newRow("no directory") << "copy.gif" << "copy.gif" << ".gif" << "copy" << "";
    QTest::newRow("dot in directory") << "/a.b/c" << "c" << "" << "c" << "/a.b";
}

void TestHostFrame::fileNameHelpers()
{
    QFETCH(QString, path);
    QFETCH(QString, shortName);
    QFETCH(QString, extension);
    QFETCH(QString, base);
    QFETCH(QString, dir);
    QCOMPARE(KxFileIO::getShortFileName(path), shortName);
    QCOMPARE(KxFileIO::getFileExtension(path), extension);
    QCOMPARE(KxFileIO::getBaseFileName(path), base);
    QCOMPARE(KxFileIO::getFilePath(path), dir);
    // Rebuilding from the parts gives the path back.
    if (!dir.isEmpty())
        QCOMPARE(KxFileIO::getFilePath(path) + '/' + KxFileIO::getBaseFileName(path) + KxFileIO::getFileExtension(path), path);
}

// Returns a marker for a file that can't be opened, so that a missing file and an empty one don't
// compare as equal.
static QByteArray readAll(const QString &fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Opening with WriteOnly empties an existing file, so "BB" replaces "AAAA" completely. The file is
// closed when f goes out of scope, which puts the data in place before copyFile reads it. QVERIFY
// returns only from this helper, not from the calling test.
static void writeFile(const QString &fileName, const QByteArray &data)
{
    QFile f(fileName);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

void TestHostFrame::copyFileKeepsData()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.png"));
    const QString b = dir.filePath(QStringLiteral("b.png"));
    writeFile(a, "AAAA");
    QVERIFY(KxFileIO::copyFile(a, b, false));
    QCOMPARE(readAll(b), QByteArray("AAAA"));

    writeFile(b, "BB");
    QVERIFY(!KxFileIO::copyFile(a, b, true));  // kept when asked to
    QCOMPARE(readAll(b), QByteArray("BB"));
    QVERIFY(KxFileIO::copyFile(a, b, false));  // replaced otherwise
    QCOMPARE(readAll(b), QByteArray("AAAA"));

    QVERIFY(KxFileIO::copyFile(a, a, false));  // onto itself: untouched
    QCOMPARE(readAll(a), QByteArray("AAAA"));
    // The same file under another spelling. Comparing the two names as text would not notice it,
    // and emptying or removing the target first would destroy the source.
    QVERIFY(KxFileIO::copyFile(a, dir.path() + QStringLiteral("/./a.png"), false));
    QCOMPARE(readAll(a), QByteArray("AAAA"));

    // A missing source has to be found out before the target is touched: b keeps its data.
    QVERIFY(!KxFileIO::copyFile(dir.filePath(QStringLiteral("none.png")), b, false));
    QCOMPARE(readAll(b), QByteArray("AAAA"));
    QVERIFY(!KxFileIO::copyFile(a, dir.filePath(QStringLiteral("no/such/dir/c.png")), false));
    // Just a.png and b.png. Hidden files are counted too, so a temporary file with a leading dot
    // would show.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no temporary left
}

void TestHostFrame::saveFlowReturnsFilterCode_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<bool>("withFrame");
    QTest::addColumn<bool>("acceptOptions");
    QTest::addColumn<int>("filterCode");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("written");
    QTest::addColumn<int>("messages");
    QTest::newRow("saved") << "" << true << true << 0 << 0 << true << 0;
    QTest::newRow("saved without options") << "" << false << true << 0 << 0 << true << 0;
    // An arbitrary code of the filter's own comes back from save() unchanged, with one message.
    // The written column is true because the filter was called, whatever it returned.
    QTest::newRow("filter failure") << "" << true << true << 98 << 98 << true << 1;
    QTest::newRow("write failure") << "" << false << true << int(KxFileIO::WriteFailed) << int(KxFileIO::WriteFailed) << true << 1;
    // The check comes first: its text is the one message, and neither the options dialog nor the
    // filter is reached.
    QTest::newRow("refused by check") << "Please select an item in the scene." << true << true << 0 << int(KxFileIO::Refused) << false << 1;
    // Cancelling is the user's own choice, so it is not reported with a message.
    QTest::newRow("options cancelled") << "" << true << false << 0 << int(KxFileIO::Cancelled) << false << 0;
}

void TestHostFrame::saveFlowReturnsFilterCode()
{
    QFETCH(QString, check);
    QFETCH(bool, withFrame);
    QFETCH(bool, acceptOptions);
    QFETCH(int, filterCode);
    QFETCH(int, result);
    QFETCH(bool, written);
    QFETCH(int, messages);

    // The filter has to exist before action.init(), which looks it up by class name.
    KxTestFilter filter;
    filter.check = check;
    filter.withFrame = withFrame;
    filter.code = filterCode;
    KxTestFilterAction action;
    action.init();
    QCOMPARE(action.getFilter(), &filter);
    QCOMPARE(action.text(), QStringLiteral("Test Format..."));

    KxScriptedDialogs dialogs;
    const auto answer = [acceptOptions](const KxDialogRequest &request) {
        // The options dialog as asked; every message is dismissed.
        if (request.kind == KxDialogRequest::Dialog)
            return acceptOptions ? KxDialogAnswer::accept() : KxDialogAnswer::cancel();
        return KxDialogAnswer::click(request.buttons.value(0));
    };
    // One answer serves one dialog. No row needs more than two, the options dialog and a message,
    // so three are enough for all of them.
    dialogs << answer << answer << answer;
    // KxTestFilter only records this name and creates no file under it.
    const QString target = QStringLiteral("/tmp/preset.txt");
    QCOMPARE(action.save(target), result);
    QCOMPARE(filter.written, written ? QStringList{target} : QStringList());
    if (written) {
        QCOMPARE(filter.lastMode, 1);
        // True only if applySelection had run exactly once by the time writePreset was called.
        // Without a frame it has to be false.
        QCOMPARE(filter.frameApplied, withFrame);
    }
    QStringList shown;
    QStringList messageTexts;
    // qAsConst keeps the loop from detaching, and so copying, the shared list.
    for (const KxDialogRequest &request : qAsConst(dialogs.requests)) {
        if (request.kind == KxDialogRequest::Message)
            messageTexts << request.text;
        else
            shown << request.name;
    }
    // A refused save shows no options dialog even when the filter has a frame.
    QCOMPARE(shown, withFrame && check.isEmpty() ? QStringList{"SaveOptionsDialog"} : QStringList());
    QCOMPARE(messageTexts.size(), messages);
    if (!check.isEmpty())
        QCOMPARE(messageTexts.first(), check);
    else if (messages)
        QVERIFY2(messageTexts.first().contains(KxFileIO::resultText(filterCode)), qPrintable(messageTexts.first()));
    QVERIFY(!filter.lastFrame);  // the options frame is not leaked
}


// Only a name without any extension is completed. One the user typed is kept even if the filter
// doesn't list it, and a filter of "*" has none to offer.
void TestHostFrame::typedNameGetsFilterExtension_data()
{
    QTest::addColumn<QString>("fileFilter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("no extension") << "Test Files (*.tst);;All files (*)" << "preset" << "preset.tst";
    QTest::newRow("its extension") << "Test Files (*.tst);;All files (*)" << "preset.tst" << "preset.tst";
    QTest::newRow("another extension") << "Test Files (*.tst);;All files (*)" << "preset.txt" << "preset.txt";
    QTest::newRow("filter without one") << "All files (*)" << "preset" << "preset";
}

// A name typed into the save dialog without an extension gets the filter's,
// so that File > Run Script, which lists scripts, shows the preset.
void TestHostFrame::typedNameGetsFilterExtension()
{
    QFETCH(QString, fileFilter);
    QFETCH(QString, typed);
    QFETCH(QString, saved);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    KxTestFilter filter;
    // Without an options frame the file dialog is the only one to appear, so a single answer is
    // queued.
    filter.withFrame = false;
    filter.fileFilter = fileFilter;
    KxTestFilterAction action;
    action.init();

    KxScriptedDialogs dialogs;
    dialogs << KxDialogAnswer::file(dir.filePath(typed));
    // Called without a name, save() asks for one; saveFlowReturnsFilterCode passes a name and
    // skips that dialog.
    QCOMPARE(action.save(), int(KxFileIO::Success));
    QCOMPARE(dialogs.seen, QStringList{QStringLiteral("SaveFilterFileDialog: Save Test Format")});
    QCOMPARE(dialogs.unexpected, 0);
    QCOMPARE(filter.written, QStringList{dir.filePath(saved)});
}


void TestHostFrame::dialogServiceAnswers_data()
{
    // Steps: "file:NAME" (in the temporary folder), "click:TEXT", "cancel".
    QTest::addColumn<QString>("existing");  // a file there beforehand
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("chosen");    // empty: cancelled
    QTest::addColumn<int>("asked");
    QTest::newRow("new name gets the suffix") << "" << QStringList{"file:take"} << "take.pws" << 1;
    QTest::newRow("other suffix kept") << "" << QStringList{"file:take.txt"} << "take.txt" << 1;
    // "take" first becomes "take.pws", which exists, so the question follows: one file dialog and
    // one question make two.
    QTest::newRow("replace: Yes") << "take.pws" << QStringList{"file:take", "click:Yes"} << "take.pws" << 2;
    QTest::newRow("replace: No, then another name")
        << "take.pws" << QStringList{"file:take", "click:No", "file:other"} << "other.pws" << 3;
    // Closing the question counts as No and leads back to the file dialog. The second cancel
    // closes that one, which makes three dialogs and no name.
    QTest::newRow("replace question closed: back, cancelled")
        << "take.pws" << QStringList{"file:take", "cancel", "cancel"} << "" << 3;
    QTest::newRow("dialog cancelled") << "" << QStringList{"cancel"} << "" << 1;
}

// Scripted answers meet the same questions as the user: the suffix is
// added before replacing is asked, and No goes back to the file dialog.
void TestHostFrame::dialogServiceAnswers()
{
    QFETCH(QString, existing);
    QFETCH(QStringList, steps);
    QFETCH(QString, chosen);
    QFETCH(int, asked);
    QTemporaryDir dir;
    if (!existing.isEmpty()) {
        // Opening for writing creates an empty file. Only its being there matters, since that
        // brings up the question about replacing.
        QFile file(dir.filePath(existing));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Declared outside the block because the scripted answers apply only while dialogs exists; the
    // result is compared after the real dialogs have returned.
    QString result;
    {
        KxScriptedDialogs dialogs;
        for (const QString &step : steps) {
            if (step.startsWith(QLatin1String("file:")))
                dialogs << KxDialogAnswer::file(dir.filePath(step.mid(5)));
            else if (step.startsWith(QLatin1String("click:")))
                dialogs << KxDialogAnswer::click(step.mid(6));
            else
                dialogs << KxDialogAnswer::cancel();
        }
        QVERIFY(KxDialogService::isScripted());
        result = KxDialogService::getSaveFileName(nullptr, QStringLiteral("Save"), dir.path(),
                                                  QStringLiteral("Scenes (*.pws)"), QStringLiteral("pws"));
        // Counted before the two extra calls below, which would add requests of their own.
        QCOMPARE(dialogs.requests.size(), asked);
        QCOMPARE(dialogs.unexpected, 0);
        // A closed question answers with its escape button; an open dialog
        // only takes a file that is there.
        dialogs << KxDialogAnswer::cancel() << KxDialogAnswer::file(dir.filePath(QStringLiteral("missing.pws")));
        QCOMPARE(KxDialogService::warning(nullptr, QString(), QStringLiteral("Go?"),
                                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel),
                 QMessageBox::Cancel);
        QCOMPARE(KxDialogService::getOpenFileName(nullptr, QString(), dir.path(), QString()), QString());
    }
    QVERIFY(!KxDialogService::isScripted());  // the real dialogs are back
    // The empty case is separate because filePath of an empty name gives the folder itself, not an
    // empty string.
    QCOMPARE(result, chosen.isEmpty() ? QString() : dir.filePath(chosen));
}

// Supplies main() with the application object that the widgets need. The moc file is included
// after it because the Q_OBJECT classes are defined in this source file and not in a header.
QTEST_MAIN(TestHostFrame)
#include "tst_hostframe.moc"
