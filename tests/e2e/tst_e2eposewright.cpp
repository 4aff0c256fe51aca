// posewright as a user meets it: its own X display, real mouse and keys
// through the X server, checked by what the screen shows and what is saved.
#include "kxe2esession.h"
#include "kxtestpaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {
// Script text, not a value: each use is evaluated inside posewright, so it means whatever figure
// is selected at that moment.
const QString Figure = QStringLiteral("Scene.getPrimarySelection()");
// Also script text; callers append a getter such as ".mode()" to it.
const QString Pane = QStringLiteral("MainWindow.getPaneMgr().findPane('KxSwayPane')");

// Creates the folder on each call, since saving an image does not make missing folders. A name
// used again overwrites the earlier picture.
QString shotPath(const QString &name)
{
    QDir().mkpath(QStringLiteral(SWAY_TEST_BINARY_DIR "/e2e-shots"));
    return QStringLiteral(SWAY_TEST_BINARY_DIR "/e2e-shots/") + name + QStringLiteral(".png");
}

// Counts by channel limits, not by one exact colour, so shaded and smoothed edges still count.
// (60, 180, 60) is green; white (255, 255, 255) is not, because red and blue must stay below 110.
int greenPixels(const QImage &shot)
{
    int green = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.green() > 120 && c.red() < 110 && c.blue() < 110)
                ++green;
        }
    return green;
}

// The counterpart for red. The low green limit keeps orange out: (255, 140, 0) fails at green 140,
// while (200, 40, 40) counts.
int redPixels(const QImage &shot)
{
    int red = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 110 && c.blue() < 110)
                ++red;
        }
    return red;
}

// Whether the figure's orange lines pass within a few pixels of the point.
bool figureNear(const QImage &shot, QPoint p)
{
    // Searches a 9 x 9 square around the point, 4 pixels to each side, so a thin line need not run
    // exactly through it.
    for (int y = p.y() - 4; y <= p.y() + 4; ++y)
        for (int x = p.x() - 4; x <= p.x() + 4; ++x) {
            // A point near the edge of the picture has part of its square outside; those pixels
            // are skipped. A point wholly outside gives false.
            if (!shot.valid(x, y))
                continue;
            const QColor c = shot.pixelColor(x, y);
            // Green between 91 and 199 separates orange from pure red below and yellow above; the
            // blue limit rules out white and light grey.
            if (c.red() > 200 && c.green() > 90 && c.green() < 200 && c.blue() < 120)
                return true;
        }
    return false;
}

// Returns script text for a bone's control, to which callers append a method such as
// ".getValue()". The name goes between single quotes as it is, so it must not contain one.
QString rotation(const QString &bone)
{
    return Figure + QStringLiteral(".findBone('%1').getZRotControl()").arg(bone);
}
}

// Tests build their dots with pose() and storeDot(), act through real mouse and key events, then
// poll the probe, the saved layers or the screen until the effect shows. Input is handled in
// another process, so a check straight after an event could run too early. start() must succeed
// before left(), right() or empty() is used, because these are computed from the canvas it
// measures.
class TestE2ePosewright : public QObject
{
    Q_OBJECT

private:
    // Belongs to one test run: made in init(), dropped in cleanup(), and empty when init() skips.
    std::unique_ptr<KxE2eSession> s;
    // In screen coordinates, as the mouse calls and grab() need them. Measured once in start() and
    // not updated afterwards.
    QRect canvas;

    bool start(const QStringList &args = {});
    // Pose from a script: setting up, not what is tested.
    void pose(double lArm, double rArm);
    double value(const QString &control);
    bool setMode(const QString &button, int mode);
    // A click on empty canvas in Edit mode stores the pose there.
    bool storeDot(QPoint at);
    // What the preset writer saves of the selected figure's layers.
    QString savedLayers();
    // Counts over all layers in the saved text, not just the current one. When savedLayers() comes
    // back empty, the count is 0.
    int dotCount() { return savedLayers().count(QStringLiteral("newPose(")); }
    QString tabs() { return s->script(QStringLiteral("Probe.tabTexts('KxSwayLayerGroup')")); }
    // Tab texts are joined by bars, so "Layer 1|Arms" has one bar and gives 2. No tabs at all
    // needs its own case, as the sum would give 1. A layer name with a bar in it would be counted
    // as two.
    int tabCount() { const QString t = tabs(); return t.isEmpty() ? 0 : t.count(QLatin1Char('|')) + 1; }
    bool openMenu(QPoint at);
    bool chooseFromMenu(QPoint at, const QString &entry);
    // Waits for a modal dialog, types the text (if any) over its field and
    // presses Return.
    bool answerDialog(const QString &text);
    void menuRows(int modeId);
    void menuCommand();
    // The two dots lie on the centre line, a quarter of the width to either side: on a canvas 400
    // wide they are 200 pixels apart.
    QPoint left() const { return canvas.center() - QPoint(canvas.width() / 4, 0); }
    QPoint right() const { return canvas.center() + QPoint(canvas.width() / 4, 0); }
    // Below the centre line and so clear of both dots; a right-click here opens the canvas menu
    // rather than the dot menu.
    QPoint empty() const { return canvas.center() + QPoint(0, canvas.height() / 4); }

private Q_SLOTS:
    void init();
    void cleanup();
    void previewDragShowsTheBlend();
    void recordDragKeysWallTime();
    // Every canvas-menu and dot-menu command from the menu, in each mode.
    void menuCommandsInEdit_data() { menuRows(0); }
    void menuCommandsInEdit() { menuCommand(); }
    void menuCommandsInPreview_data() { menuRows(1); }
    void menuCommandsInPreview() { menuCommand(); }
    void menuCommandsInRecord_data() { menuRows(2); }
    void menuCommandsInRecord() { menuCommand(); }
    // All sixteen from the menu bar's Sway menu, in Preview with a selected
    // dot; the dialogs are cancelled.
    void swayMenuCommands_data();
    void swayMenuCommands();
    void assignImageThroughTheFileDialog();
    void dotClickIsOneUndoStep();
    void saveQuitReopen();
    void timelineClickAndScrub();
    void rotateToolMovesFigureUnderTheCursor();
};

// Runs before each test function and each data row, so every row gets a fresh display, program and
// folder, and no layer or undo step carries over.
void TestE2ePosewright::init()
{
    // QSKIP returns from init() at once, before a session is made.
    const QString missing = KxE2eSession::missingTools();
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("needs %1 (scripts/deps.sh installs them)").arg(missing)));
    s.reset(new KxE2eSession);
}

// The state and output are read before the reset, because they go away with the session.
void TestE2ePosewright::cleanup()
{
    if (s && QTest::currentTestFailed())
        qWarning("posewright (%s) said: %s", qPrintable(s->state()), qPrintable(s->appOutput()));
    s.reset();
}

// Returns false instead of failing by itself, since a QVERIFY in a helper would leave just the
// helper. The caller's QVERIFY(start()) ends the test.
bool TestE2ePosewright::start(const QStringList &args)
{
    QString error;
    // The second call runs only when the display is up, so `error` holds the text of the step that
    // failed.
    if (!s->startDisplay(&error) || !s->startApp(QStringList{QStringLiteral("--no-state")} + args, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    canvas = s->rect(QStringLiteral("Probe.widgetRect('KxSwayLayerView')"));
    // A missing canvas gives an empty rectangle and fails here. Above 100 pixels, the quarter
    // offsets of left(), right() and empty() are at least 25 pixels, well beyond the 13-pixel
    // square that is later grabbed around a dot.
    return canvas.width() > 100 && canvas.height() > 100;
}

void TestE2ePosewright::pose(double lArm, double rArm)
{
    // Both arms are set in one script followed by one update, so no poll or screenshot falls
    // between the first arm and the second.
    s->script(rotation(QStringLiteral("lShoulder")) + QStringLiteral(".setStaticValue(%1); ").arg(lArm)
              + rotation(QStringLiteral("rShoulder")) + QStringLiteral(".setStaticValue(%1); Scene.update()").arg(rArm));
}

// A reply that is not a number, such as an error text, reads as 0.
double TestE2ePosewright::value(const QString &control)
{
    return s->script(control + QStringLiteral(".getValue()")).toDouble();
}

// `mode` is the number the pane reports: 0 for Edit, 1 for Preview, 2 for Record, the order of the
// names in menuRows().
bool TestE2ePosewright::setMode(const QString &button, int mode)
{
    const QRect r = s->rect(QStringLiteral("Probe.textRect('%1')").arg(button));
    // The click alone proves nothing, as it may still be on its way; the pane's own answer tells
    // that the mode has changed. An invalid rectangle means the button was not found, and then
    // nothing is clicked.
    return r.isValid() && s->click(r.center())
        && s->waitUntil([&] { return s->script(Pane + QStringLiteral(".mode()")).toInt() == mode; });
}

bool TestE2ePosewright::storeDot(QPoint at)
{
    // Counted before the click, because the new dot is recognised by the total rising by exactly
    // one. The pane must be in Edit mode and the spot free: a click on an existing dot applies its
    // pose instead.
    const int before = dotCount();
    return s->click(at) && s->waitUntil([&] { return dotCount() == before + 1; });
}

// Saves to a file in the session's folder and reads it back. Polling conditions call this
// repeatedly, so each poll writes the file anew.
QString TestE2ePosewright::savedLayers()
{
    const QString file = s->path(QStringLiteral("layers.js"));
    // Removes the previous save first, so that old text cannot be taken for the result of this
    // one.
    QFile::remove(file);
    // The script's answer "0" counts as success; any other answer, a script error included, gives
    // an empty text.
    if (s->script(QStringLiteral("MainWindow.saveWithFilter('KxSwayFilter', '%1')").arg(file)) != QLatin1String("0"))
        return QString();
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool TestE2ePosewright::openMenu(QPoint at)
{
    // Button 3 is the right mouse button in X. The menu appears some time after the click, hence
    // the wait for its texts.
    return s->click(at, 3) && s->waitUntil([&] { return !s->script(QStringLiteral("Probe.menuTexts()")).isEmpty(); });
}

// True means that the entry was clicked and the menu has closed, not that the command has
// finished; callers wait for its effect or dialog themselves.
bool TestE2ePosewright::chooseFromMenu(QPoint at, const QString &entry)
{
    if (!openMenu(at))
        return false;
    // Asked for while the menu is open, as the position exists only then. A negative x is taken as
    // "no such entry", and the menu then stays open.
    const QPoint item = s->point(QStringLiteral("Probe.menuItem('%1')").arg(entry));
    return item.x() >= 0 && s->click(item)
        && s->waitUntil([&] { return s->script(QStringLiteral("Probe.menuTexts()")).isEmpty(); });
}

// Checks the picture during the drag, with the button still down. A viewport that repaints only on
// release would pass a check of the final state but not this one.
void TestE2ePosewright::previewDragShowsTheBlend()
{
    QVERIFY(start());
    pose(0, 0);
    QVERIFY(storeDot(left()));
    pose(80, 80);
    QVERIFY(storeDot(right()));
    // Back to the arms-down pose, so that the raised arms seen later can come only from the drag.
    pose(0, 0);
    QVERIFY(setMode(QStringLiteral("Preview"), 1));
    const QRect view = s->rect(QStringLiteral("Probe.widgetRect('KxViewport')"));
    QVERIFY(view.isValid());
    const QImage before = s->grab(view);
    before.save(shotPath(QStringLiteral("preview-before")));

    // The probe answers in screen coordinates; subtracting the viewport's corner turns them into
    // coordinates of the grabbed image.
    const QPoint handBefore = s->point(QStringLiteral("Probe.jointPoint('lHand')")) - view.topLeft();
    // Proves that the test can see the hand at all. Without this, "the hand has left its old
    // place" below would hold even if it had never been drawn there.
    QVERIFY2(figureNear(before, handBefore), "the figure's hand is not where the viewport says");

    // Paint counting must be switched on before Probe.paints() is read near the end of the test.
    QVERIFY(s->script(QStringLiteral("Probe.countPaints('KxViewport')")) == QLatin1String("true"));
    QVERIFY(s->press(left()));
    // Ten small moves instead of one jump, as a hand would make; the last, i = 10, lands exactly
    // on the right dot.
    for (int i = 1; i <= 10; ++i)
        QVERIFY(s->move(left() + (right() - left()) * i / 10));
    // Held on the arms-up dot: the viewport must show the raised hand now,
    // not only after the release.
    // The moves may still be on their way under load: wait for the last one.
    QVERIFY2(s->waitUntil([&] { return qAbs(value(rotation(QStringLiteral("lShoulder"))) - 80) < 1; }),
             "the blend is not applied while held");
    // Kept outside the condition so that the last grab and hand position are still there for the
    // picture and the message when the wait fails.
    QImage held;
    QPoint handHeld;
    const bool shows = s->waitUntil([&] {
        handHeld = s->point(QStringLiteral("Probe.jointPoint('lHand')")) - view.topLeft();
        held = s->grab(view);
        // Both halves are needed: the line must be at the new place and gone from the old one.
        return figureNear(held, handHeld) && !figureNear(held, handBefore);
    });
    // Saved ahead of the checks, because a failing QVERIFY leaves the function and the picture is
    // wanted most then.
    held.save(shotPath(QStringLiteral("preview-held")));
    // The hand must have moved much further than the 4 pixels figureNear() allows, or the old and
    // new places could overlap and the comparison would mean little.
    QVERIFY((handHeld - handBefore).manhattanLength() > 40);
    QVERIFY2(shows, qPrintable(QStringLiteral("the viewport shows the old pose while held (%1 pixels changed)")
                                   .arg(kxChangedPixels(before, held))));
    // And it keeps painting while the drag goes on.
    const int paints = s->script(QStringLiteral("Probe.paints()")).toInt();
    // Back to the middle with the button still held; the paint count must rise above the value
    // read just before this move.
    QVERIFY(s->move(left() + (right() - left()) / 2));
    QVERIFY(s->waitUntil([&] { return s->script(QStringLiteral("Probe.paints()")).toInt() > paints; }));
    QVERIFY(s->release());
    QVERIFY(s->isRunning());
}

// Record is expected to set one key per frame of real time, however many mouse events arrive. The
// test drags for about three seconds and compares the key count with the frames that fit into the
// drag.
void TestE2ePosewright::recordDragKeysWallTime()
{
    QVERIFY(start());
    pose(0, 0);
    QVERIFY(storeDot(left()));
    pose(80, 80);
    QVERIFY(storeDot(right()));
    QVERIFY(setMode(QStringLiteral("Record"), 2));
    // 10000 ticks at 4800 per second are about 2.1 seconds, less than the drag lasts. The expected
    // count is therefore reached only if keys go on past the end of the play range.
    s->script(QStringLiteral("Scene.setPlayRange(0, 10000); Scene.setFrame(0)"));
    // The time step is in ticks per frame: a step of 160 gives 4800 / 160 = 30 frames per second.
    const double fps = 4800.0 / s->script(QStringLiteral("Scene.getTimeStep()")).toDouble();
    QVERIFY(fps > 0);
    const int undoBefore = s->script(QStringLiteral("Probe.undoIndex()")).toInt();

    // The latency of one input event: an xdotool call and a probe answer.
    QElapsedTimer latencyTimer;
    // The latency is printed for judging a slow machine and takes no part in the checks. The move
    // also brings the pointer to where the drag starts.
    latencyTimer.start();
    QVERIFY(s->move(left()));
    s->script(QStringLiteral("1"));
    const double latency = latencyTimer.nsecsElapsed() / 1e9;

    QElapsedTimer wall;
    wall.start();
    QVERIFY(s->press(left()));
    int step = 0;
    while (wall.elapsed() < 3000) {
        // Runs to and fro between the dots in cycles of 20 steps: i = 5 and i = 15 are both
        // halfway, i = 10 is at the right dot, and the next cycle starts at the left one again.
        const int i = step++ % 20;
        QVERIFY(s->move(left() + (right() - left()) * (i < 10 ? i : 20 - i) / 10));
    }
    QVERIFY(s->release());
    const double seconds = wall.nsecsElapsed() / 1e9;
    // The caption appears once the drag has become an undo step, so the keys are read after this.
    QVERIFY(s->waitUntil([&] { return s->script(QStringLiteral("Probe.undoCaption()")) == QLatin1String("Swaying"); }));

    const int keys = s->script(rotation(QStringLiteral("lShoulder")) + QStringLiteral(".getNumKeys()")).toInt();
    const int lastKey = s->script(rotation(QStringLiteral("lShoulder")) + QStringLiteral(".getKeyTime(%1)").arg(keys - 1)).toInt();
    // Wall time on the program's own clock, from the press it received to
    // the release: on a busy machine events arrive late, but both alike.
    const double programSeconds = s->script(QStringLiteral("Probe.lastDragMs()")).toDouble() / 1000.0;
    // A plausibility check on the program's clock, since the expected count rests on it. With 3.2
    // seconds measured here, it may report between 1.6 and 4.2.
    QVERIFY2(programSeconds > 0.5 * seconds && programSeconds < seconds + 1.0,
             qPrintable(QStringLiteral("the program saw a drag of %1 s").arg(programSeconds)));
    const double expected = programSeconds * fps;
    // In keys, for the frames begun or cut off at either end. A drag of 3.1 seconds at 30 fps
    // expects 93 keys, so 92 to 94 pass.
    const double tolerance = 1.5;
    // Printed before the comparison, so that the log has the figures when it fails too. Ticks /
    // 4800 * fps turns the last key's time into a frame number.
    qInfo("Record drag: %.3f s wall (%.3f s in the program) at %.1f fps, %d keys up to frame %.1f, latency %.1f ms",
          seconds, programSeconds, fps, keys, lastKey / 4800.0 * fps, latency * 1000);
    QVERIFY2(qAbs(keys - expected) <= tolerance,
             qPrintable(QStringLiteral("%1 keys for %2 frames of wall time").arg(keys).arg(expected)));
    // The whole drag, with all its keys, must be undone by one step.
    QCOMPARE(s->script(QStringLiteral("Probe.undoIndex()")).toInt(), undoBefore + 1);
}

// Adds the rows of one mode: 11 for Edit, 9 for Preview and 8 for Record.
void TestE2ePosewright::menuRows(int only)
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("modeId");
    QTest::addColumn<bool>("onDot");
    QTest::addColumn<QString>("command");
    const char *canvasCommands[] = {"Zoom to Fit", "Center View", "Reset View", "Add Layer", "Delete Layer",
                                    "Rename Layer", "Clear Layer"};
    const char *dotCommands[] = {"Delete Selected Pose", "Update Selected Pose", "Toggle Enabled"};
    const char *modes[] = {"Edit", "Preview", "Record"};
    // Runs exactly once, with m equal to `only`; the body needs just the one index for the mode's
    // name and number.
    for (int m = only; m == only; ++m) {
        for (const char *command : canvasCommands)
            QTest::addRow("%s: %s", modes[m], command) << QString::fromLatin1(modes[m]) << m << false << QString::fromLatin1(command);
        // Edit has all three dot commands, the other modes just Toggle Enabled, matching the menus
        // that menuCommand() expects.
        for (const char *command : dotCommands)
            if (m == 0 || qstrcmp(command, "Toggle Enabled") == 0)
                QTest::addRow("%s: dot %s", modes[m], command) << QString::fromLatin1(modes[m]) << m << true << QString::fromLatin1(command);
    }
    // menuCommand() recognises this row by the end of its name, so the wording here and there must
    // stay the same.
    if (only < 2)
        QTest::addRow("%s: Delete Layer, the only one", modes[only]) << QString::fromLatin1(modes[only]) << only << false << QStringLiteral("Delete Layer");
}

// Sets up dots and layers, records the state just before the command, picks the command from the
// context menu, and then checks the effect that belongs to it. The baselines must be read after
// all the setup, as the setup itself adds dots, tabs and undo steps.
void TestE2ePosewright::menuCommand()
{
    QFETCH(QString, mode);
    QFETCH(int, modeId);
    QFETCH(bool, onDot);
    QFETCH(QString, command);
    const bool onlyLayer = QString::fromLatin1(QTest::currentDataTag()).endsWith(QLatin1String("the only one"));
    QVERIFY(start());
    pose(0, 0);
    QVERIFY(storeDot(left()));
    pose(80, 80);
    QVERIFY(storeDot(right()));
    // With two layers, Delete Layer leaves one behind; the "only one" row skips this to reach the
    // state without any layer.
    if (!onlyLayer) {
        // A second layer, made through the canvas menu and its name dialog.
        QVERIFY(chooseFromMenu(empty(), QStringLiteral("Add Layer")));
        QVERIFY(s->waitUntil([&] { return !s->script(QStringLiteral("Probe.modal()")).isEmpty(); }));
        QVERIFY(s->key(QStringLiteral("Return")));
        // One bar between the texts means two tabs.
        QVERIFY(s->waitUntil([&] { return tabs().count(QLatin1Char('|')) == 1; }));
        // Back to the first layer with its dots.
        const QRect bar = s->rect(QStringLiteral("Probe.widgetRect('QTabBar')"));
        QVERIFY(bar.isValid());
        // 20 pixels in from the left end, at half height, falls on the first tab.
        QVERIFY(s->click(bar.topLeft() + QPoint(20, bar.height() / 2)));
        // The dots lie on this layer, so the right-clicks below would miss them if the new layer
        // were still in front.
        QVERIFY(s->waitUntil([&] { return s->script(QStringLiteral("Probe.currentTabText('KxSwayLayerGroup')")) == QLatin1String("Layer 1"); }));
    }
    if (command == QLatin1String("Toggle Enabled")) {
        // A third dot, so that two stay to blend after the toggle, and the
        // control point between them.
        pose(40, -20);
        // A quarter of the height above the centre, away from both dots and from empty(). It must
        // be stored before the switch to Preview, because a click stores a dot in Edit mode.
        QVERIFY(storeDot(canvas.center() - QPoint(0, canvas.height() / 4)));
        QVERIFY(setMode(QStringLiteral("Preview"), 1));
        QVERIFY(s->click(canvas.center()));
    }
    QVERIFY(setMode(mode, modeId));
    const QString tabsBefore = tabs();
    const int layersBefore = tabCount();
    const int dotsBefore = dotCount();
    // The text to compare with after Update Selected Pose; dotCount() alone would not notice a dot
    // whose pose has changed.
    const QString savedBefore = savedLayers();
    pose(-40, 30);  // what Update Selected Pose takes into the dot
    QImage dotBefore;

    // 6 pixels to each side of the dot's centre plus the centre itself: 13 x 13 = 169 pixels. The
    // limit of 20 coloured pixels used below is about an eighth of them.
    const QRect dotArea(right() - QPoint(6, 6), QSize(13, 13));
    if (command == QLatin1String("Toggle Enabled")) {
        // Preview shows an enabled dot green.
        if (modeId == 0)
            QVERIFY(setMode(QStringLiteral("Preview"), 1));
        // Each try stores its grab in dotBefore, so the one that passes is the baseline for the
        // red count later.
        QVERIFY(s->waitUntil([&] {
            dotBefore = s->grab(dotArea);
            return greenPixels(dotBefore) > 20;
        }));
        // Back to Edit, so that the command is given in the mode this row is about.
        if (modeId == 0)
            QVERIFY(setMode(mode, modeId));
    }
    // Read last, after the mode switches, so that the difference afterwards belongs to the command
    // alone.
    const int undoBefore = s->script(QStringLiteral("Probe.undoIndex()")).toInt();
    // Taken after pose(-40, 30), so Toggle Enabled has to move the arm away from that pose to be
    // noticed.
    const double armBefore = value(rotation(QStringLiteral("lShoulder")));
    const QPoint at = onDot ? right() : empty();
    QVERIFY(openMenu(at));
    const QString entries = s->script(QStringLiteral("Probe.menuTexts()"));
    // Grabbed from the screen rather than the canvas, since a popup menu can reach beyond the
    // canvas. Rows with the same mode and place share one file name.
    const QImage menuShot = s->grab(QRect(0, 0, 1280, 1024));
    menuShot.save(shotPath(QStringLiteral("menu-%1-%2").arg(mode, onDot ? QStringLiteral("dot") : QStringLiteral("canvas"))));
    if (!onDot)
        QCOMPARE(entries, QStringLiteral("Zoom to Fit|Center View|Reset View|-|Add Layer|Delete Layer|Rename Layer|Clear Layer"));
    else if (modeId != 0)
        QCOMPARE(entries, QStringLiteral("Toggle Enabled"));
    else
        QCOMPARE(entries, QStringLiteral("Delete Selected Pose|Update Selected Pose|Toggle Enabled|-|Assign Image"));
    const QPoint item = s->point(QStringLiteral("Probe.menuItem('%1')").arg(command));
    // On failure the message lists the entries that the menu did have.
    QVERIFY2(item.x() >= 0, qPrintable(entries));
    QVERIFY(s->click(item));
    QVERIFY2(s->waitUntil([&] { return s->script(QStringLiteral("Probe.menuTexts()")).isEmpty(); }),
             qPrintable(QStringLiteral("the menu stays open (%1) or posewright ended: %2")
                            .arg(s->script(QStringLiteral("Probe.menuTexts()")), s->state())));

    // Commands that ask: take the offered answer.
    if (command == QLatin1String("Rename Layer") || command == QLatin1String("Add Layer")) {
        QVERIFY(s->waitUntil([&] { return !s->script(QStringLiteral("Probe.modal()")).isEmpty(); }));
        if (command == QLatin1String("Rename Layer")) {
            // Selects the old name so that the typed one replaces it instead of being added to it.
            // Add Layer skips this and keeps the name on offer.
            QVERIFY(s->key(QStringLiteral("ctrl+a")));
            QVERIFY(s->type(QStringLiteral("Swing")));
        }
        QVERIFY(s->key(QStringLiteral("Return")));
        QVERIFY(s->waitUntil([&] { return s->script(QStringLiteral("Probe.modal()")).isEmpty(); }));
    }
    // A trivial script that comes back right shows that posewright is still running and handles
    // events after the command.
    QVERIFY2(s->waitUntil([&] { return s->script(QStringLiteral("1")) == QLatin1String("1"); }),
             qPrintable(QStringLiteral("posewright does not answer: ") + s->state()));
    s->grab(QRect(0, 0, 1280, 1024)).save(shotPath(QStringLiteral("after-%1-%2").arg(mode, command).replace(QLatin1Char(' '), QLatin1Char('-'))));

    // Effects may reach the screen an event later: wait for them.
    if (command == QLatin1String("Add Layer")) {
        QVERIFY(s->waitUntil([&] { return tabCount() == layersBefore + 1; }));
    } else if (command == QLatin1String("Delete Layer")) {
        // In the "only one" row this goes from 1 to 0, which tabCount() reports for an empty text.
        QVERIFY2(s->waitUntil([&] { return tabCount() == layersBefore - 1; }), qPrintable(tabs()));
        if (onlyLayer) {
            // No canvas left to right-click: the Sway menu brings a layer back.
            QVERIFY(s->click(s->point(QStringLiteral("Probe.menuBarItem('Sway')"))));
            QVERIFY(s->waitUntil([&] { return !s->script(QStringLiteral("Probe.menuTexts()")).isEmpty(); }));
            QVERIFY(s->click(s->point(QStringLiteral("Probe.menuItem('Add Layer')"))));
            QVERIFY(answerDialog(QString()));
            QVERIFY(s->waitUntil([&] { return tabCount() == 1; }));
            // The tab alone is not enough: the new layer must also have a canvas on the screen.
            QVERIFY(s->waitUntil([&] { return !s->script(QStringLiteral("Probe.widgetRect('KxSwayLayerView')")).isEmpty(); }));
        }
    } else if (command == QLatin1String("Rename Layer")) {
        // Compares whole tab names, so a name that merely contains the new one does not pass.
        QVERIFY2(s->waitUntil([&] { return tabs().split(QLatin1Char('|')).contains(QStringLiteral("Swing")); }), qPrintable(tabs()));
        QCOMPARE(tabCount(), layersBefore);
    } else if (command == QLatin1String("Clear Layer")) {
        // The total can reach 0 because the second layer was left without dots.
        QVERIFY(s->waitUntil([&] { return dotCount() == 0; }));
    } else if (command == QLatin1String("Delete Selected Pose")) {
        QVERIFY(s->waitUntil([&] { return dotCount() == dotsBefore - 1; }));
    } else if (command == QLatin1String("Update Selected Pose")) {
        QVERIFY(s->waitUntil([&] { return savedLayers() != savedBefore; }));
        // The saved text has changed, but the dot must have been updated in place, not joined by
        // another.
        QCOMPARE(dotCount(), dotsBefore);
    } else if (command == QLatin1String("Toggle Enabled")) {
        QVERIFY2(s->waitUntil([&] { return qAbs(value(rotation(QStringLiteral("lShoulder"))) - armBefore) > 1; }),
                 "Toggle Enabled does not pose the figure anew");
        // Index and caption are read before the switch to Preview below, so that the switch cannot
        // influence them.
        const int undoAfter = s->script(QStringLiteral("Probe.undoIndex()")).toInt();
        const QString caption = s->script(QStringLiteral("Probe.undoCaption()"));
        // The dot turns red on the canvas: the user's only sign of it. Edit
        // draws the selected dot in its own colour: look in Preview.
        if (modeId == 0)
            QVERIFY(setMode(QStringLiteral("Preview"), 1));
        QImage dot;
        const bool red = s->waitUntil([&] {
            dot = s->grab(dotArea);
            // Asks for more red than before rather than a fixed amount, as something red may
            // already have been inside the square.
            return redPixels(dot) > redPixels(dotBefore) + 20;
        });
        dot.save(shotPath(QStringLiteral("toggled-%1").arg(mode)));
        QVERIFY2(red, qPrintable(QStringLiteral("the disabled dot does not turn red: %1 red pixels before, %2 after")
                                     .arg(redPixels(dotBefore)).arg(redPixels(dot))));
        // One command, one undo step, named after it.
        QCOMPARE(undoAfter, undoBefore + 1);
        QCOMPARE(caption, QStringLiteral("Toggle Enabled"));
    } else {
        // The view commands end up here: Zoom to Fit, Center View and Reset View must leave layers
        // and dots as they were.
        QCOMPARE(tabCount(), layersBefore);
        QCOMPARE(dotCount(), dotsBefore);
    }
}

void TestE2ePosewright::swayMenuCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("option");  // the pane's getter of an option
    QTest::addColumn<bool>("asks");
    // `asks` marks commands that open a dialog in this setup. Scale Image is not one of them here,
    // as the dots have no picture; with one, it does open a dialog, as
    // assignImageThroughTheFileDialog() shows.
    const struct { const char *text; const char *option; bool asks; } rows[] = {
        {"Play Audio", "playAudio", false}, {"Fill Skipped Frames", "fillFrames", false},
        {"Extend Frames", "extendFrames", false}, {"Zoom to Fit", "", false}, {"Reset View", "", false},
        {"Center View", "", false}, {"Add Layer", "", true}, {"Delete Layer", "", false},
        {"Rename Layer", "", true}, {"Clear Layer", "", false}, {"Clear Layer Animation", "", false},
        {"Delete Selected Pose", "", false}, {"Update Selected Pose", "", false}, {"Assign Image", "", true},
        {"Scale Image", "", false}, {"Toggle Enabled", "", false}};
    for (const auto &row : rows)
        QTest::newRow(row.text) << QString::fromLatin1(row.text) << QString::fromLatin1(row.option) << row.asks;
}

// Checks that each command can be given from the menu bar and leaves posewright usable. Option and
// animation commands are also checked for their effect.
void TestE2ePosewright::swayMenuCommands()
{
    QFETCH(QString, command);
    QFETCH(QString, option);
    QFETCH(bool, asks);
    QVERIFY(start());
    pose(0, 0);
    QVERIFY(storeDot(left()));
    pose(80, 80);
    QVERIFY(storeDot(right()));
    QVERIFY(setMode(QStringLiteral("Preview"), 1));
    QVERIFY(s->press(left() + (right() - left()) / 3));  // a Preview drag, so there is something to clear
    QVERIFY(s->move(right()));
    // Released only once the drag's timer has posed the figure from the dots.
    QVERIFY(s->waitUntil([&] { return qAbs(value(rotation(QStringLiteral("lShoulder"))) - 80) < 1; }));
    QVERIFY(s->release());
    // Waits for the drag to become an undo step, so it is finished before the menu is opened.
    QVERIFY(s->waitUntil([&] { return s->script(QStringLiteral("Probe.undoCaption()")) == QLatin1String("Swaying"); }));
    // Kept as text, since the test needs to know only that the option changed, whichever way it
    // was set at first.
    const QString before = option.isEmpty() ? QString() : s->script(Pane + QStringLiteral(".%1()").arg(option));
    // The command needs keys to remove: two are set, at 0 and at 2400 ticks, half a second in.
    // Exactly 2 also shows that the Preview drag left no keys of its own.
    if (command == QLatin1String("Clear Layer Animation")) {
        s->script(rotation(QStringLiteral("lShoulder")) + QStringLiteral(".setValue(10, 0); ")
                  + rotation(QStringLiteral("lShoulder")) + QStringLiteral(".setValue(45, 2400)"));
        QCOMPARE(s->script(rotation(QStringLiteral("lShoulder")) + QStringLiteral(".getNumKeys()")), QStringLiteral("2"));
    }

    QVERIFY(s->click(s->point(QStringLiteral("Probe.menuBarItem('Sway')"))));
    QVERIFY(s->waitUntil([&] { return s->script(QStringLiteral("Probe.menuTexts()")).contains(command); }));
    QVERIFY(s->click(s->point(QStringLiteral("Probe.menuItem('%1')").arg(command))));
    QVERIFY2(s->waitUntil([&] { return s->script(QStringLiteral("Probe.menuTexts()")).isEmpty(); }),
             qPrintable(QStringLiteral("the menu stays open or posewright ended: ") + s->state()));
    if (asks) {
        QVERIFY(s->waitUntil([&] { return !s->script(QStringLiteral("Probe.modal()")).isEmpty(); }));
        // Cancelling must close the dialog; the checks below then find the program answering as
        // before.
        QVERIFY(s->key(QStringLiteral("Escape")));
        QVERIFY(s->waitUntil([&] { return s->script(QStringLiteral("Probe.modal()")).isEmpty(); }));
    }
    QVERIFY2(s->waitUntil([&] { return s->script(QStringLiteral("1")) == QLatin1String("1"); }),
             qPrintable(QStringLiteral("posewright does not answer: ") + s->state()));
    if (!option.isEmpty())
        QVERIFY(s->waitUntil([&] { return s->script(Pane + QStringLiteral(".%1()").arg(option)) != before; }));
    if (command == QLatin1String("Clear Layer Animation"))
        QVERIFY(s->waitUntil([&] { return s->script(rotation(QStringLiteral("lShoulder")) + QStringLiteral(".getNumKeys()")) == QLatin1String("0"); }));
    // Still usable: the canvas (or the empty group) takes a drag.
    if (!s->script(QStringLiteral("Probe.widgetRect('KxSwayLayerView')")).isEmpty()) {
        // Skipped after Delete Layer, which removed the only layer and its canvas.
        QVERIFY(s->press(left()));
        QVERIFY(s->move(right()));
        QVERIFY(s->release());
        QVERIFY(s->waitUntil([&] { return s->script(QStringLiteral("1")) == QLatin1String("1"); }));
    }
}

// An empty text presses Return alone and so accepts what the dialog offers. False when no dialog
// appears, a key cannot be sent, or a dialog is still open at the end, for instance because
// another has followed.
bool TestE2ePosewright::answerDialog(const QString &text)
{
    if (!s->waitUntil([&] { return !s->script(QStringLiteral("Probe.modal()")).isEmpty(); }))
        return false;
    if (!text.isEmpty() && !(s->key(QStringLiteral("ctrl+a")) && s->type(text)))
        return false;
    return s->key(QStringLiteral("Return"))
        && s->waitUntil([&] { return s->script(QStringLiteral("Probe.modal()")).isEmpty(); });
}

void TestE2ePosewright::assignImageThroughTheFileDialog()
{
    QVERIFY(start());
    QVERIFY(storeDot(right()));
    QVERIFY(chooseFromMenu(right(), QStringLiteral("Assign Image")));
    // The shipped pictures' folder: stored without a copy.
    const QString picture = QStringLiteral(SWAY_TEST_BINARY_DIR "/bin/resources/dots/Heart.png");
    // Checked first, so that a picture missing from the build folder is reported as that and not
    // as a dialog that fails.
    QVERIFY(QFileInfo::exists(picture));
    // Makes sure the dialog on top is the file dialog before a path is typed into it.
    QVERIFY(s->waitUntil([&] { return s->script(QStringLiteral("Probe.modal()")).startsWith(QLatin1String("QFileDialog")); }));
    s->grab(QRect(0, 0, 1280, 1024)).save(shotPath(QStringLiteral("assign-image-dialog")));
    QVERIFY(answerDialog(picture));
    QVERIFY2(s->waitUntil([&] { return savedLayers().contains(QStringLiteral("Heart.png")); }), qPrintable(savedLayers()));
    s->grab(canvas).save(shotPath(QStringLiteral("assign-image-canvas")));

    // With a picture the dot menu offers Scale Image last; OK keeps the dialog's size.
    QVERIFY(openMenu(right()));
    QCOMPARE(s->script(QStringLiteral("Probe.menuTexts()")),
             QStringLiteral("Delete Selected Pose|Update Selected Pose|Toggle Enabled|-|Assign Image|Scale Image"));
    // The first opening was just for reading the entries. It has to be closed, because
    // chooseFromMenu() opens the menu again with a right-click.
    QVERIFY(s->key(QStringLiteral("Escape")));
    QVERIFY(s->waitUntil([&] { return s->script(QStringLiteral("Probe.menuTexts()")).isEmpty(); }));
    QVERIFY(chooseFromMenu(right(), QStringLiteral("Scale Image")));
    QVERIFY(s->waitUntil([&] { return !s->script(QStringLiteral("Probe.modal()")).isEmpty(); }));
    s->grab(QRect(0, 0, 1280, 1024)).save(shotPath(QStringLiteral("scale-image-dialog")));
    // Cuts out the text between the first "setImageScale(" and the next closing bracket:
    // "setImageScale(1.5)" gives "1.5".
    const QString scale = savedLayers().section(QStringLiteral("setImageScale("), 1).section(QLatin1Char(')'), 0, 0);
    QVERIFY(answerDialog(QString()));
    // Accepting the dialog unchanged must save the same text, so no rounding on the way through
    // its field.
    QCOMPARE(savedLayers().section(QStringLiteral("setImageScale("), 1).section(QLatin1Char(')'), 0, 0), scale);
}

// A click on a dot sets both arms, yet has to count as one action: one undo must bring back both.
void TestE2ePosewright::dotClickIsOneUndoStep()
{
    QVERIFY(start());
    pose(70, 50);
    QVERIFY(storeDot(left()));
    pose(0, 0);
    // Read after pose(), so that only the click lies between the two readings.
    const int undoBefore = s->script(QStringLiteral("Probe.undoIndex()")).toInt();
    QVERIFY(s->click(left()));
    // The first arm is polled because the click arrives late; once it is there, the second can be
    // compared directly.
    QVERIFY(s->waitUntil([&] { return qAbs(value(rotation(QStringLiteral("lShoulder"))) - 70) < 0.01; }));
    QCOMPARE(value(rotation(QStringLiteral("rShoulder"))), 50.0);
    QCOMPARE(s->script(QStringLiteral("Probe.undoIndex()")).toInt(), undoBefore + 1);

    QVERIFY(s->focusMainWindow());
    QVERIFY(s->key(QStringLiteral("ctrl+z")));
    QVERIFY(s->waitUntil([&] { return s->script(QStringLiteral("Probe.undoIndex()")).toInt() == undoBefore; }));
    // The pose from before the click, on both arms.
    QCOMPARE(value(rotation(QStringLiteral("lShoulder"))), 0.0);
    QCOMPARE(value(rotation(QStringLiteral("rShoulder"))), 0.0);
}

void TestE2ePosewright::saveQuitReopen()
{
    QVERIFY(start());
    pose(0, 0);
    QVERIFY(storeDot(left()));
    pose(80, 80);
    QVERIFY(storeDot(right()));
    QVERIFY(chooseFromMenu(empty(), QStringLiteral("Add Layer")));
    QVERIFY(answerDialog(QStringLiteral("Second")));
    // The new layer is in front after Add Layer, so this spot is free although the first layer has
    // a dot there. The rename below applies to the new layer for the same reason.
    QVERIFY(storeDot(left()));
    QVERIFY(chooseFromMenu(empty(), QStringLiteral("Rename Layer")));
    QVERIFY(answerDialog(QStringLiteral("Arms")));
    QVERIFY2(s->waitUntil([&] { return tabs() == QLatin1String("Layer 1|Arms"); }), qPrintable(tabs()));
    // Two keys one second apart, 4800 ticks, so that the figure's animation has to survive the
    // file as well as the layers.
    s->script(rotation(QStringLiteral("lShoulder")) + QStringLiteral(".setValue(10, 0); ")
              + rotation(QStringLiteral("lShoulder")) + QStringLiteral(".setValue(45, 4800)"));
    const QString layers = savedLayers();
    const QString tabsBefore = tabs();

    // In the session's folder, which outlives the program's restart and goes with the session.
    const QString scene = s->path(QStringLiteral("saved.pws"));
    QVERIFY(s->focusMainWindow());
    QVERIFY(s->key(QStringLiteral("ctrl+s")));
    QVERIFY(answerDialog(scene));
    QVERIFY(s->waitUntil([&] { return QFileInfo::exists(scene); }));
    // The save dialog had the keyboard, so the main window needs it again before the next
    // shortcut.
    QVERIFY(s->focusMainWindow());
    QVERIFY(s->key(QStringLiteral("ctrl+q")));
    // The first program must have ended before the second is started in the same session; code 0
    // also rules out a crash while closing.
    QCOMPARE(s->waitForExit(), 0);

    QString error;
    // Calls startApp() directly rather than start(), because the display is already running and
    // the scene replaces the demo figure.
    QVERIFY2(s->startApp({QStringLiteral("--no-state"), QStringLiteral("--scene"), scene}, &error), qPrintable(error));
    QVERIFY(s->waitUntil([&] { return tabs() == tabsBefore; }));
    // The layers, saved again from the reopened scene, must match the earlier text character for
    // character.
    QCOMPARE(savedLayers(), layers);
    QCOMPARE(s->script(rotation(QStringLiteral("lShoulder")) + QStringLiteral(".getNumKeys()")), QStringLiteral("2"));
    // Key 1 is the second, the one set to 45 at 4800 ticks.
    QCOMPARE(s->script(rotation(QStringLiteral("lShoulder")) + QStringLiteral(".getKeyValue(1)")), QStringLiteral("45"));
    s->grab(QRect(0, 0, 1280, 1024)).save(shotPath(QStringLiteral("reopened")));
}

void TestE2ePosewright::timelineClickAndScrub()
{
    QVERIFY(start());
    s->script(QStringLiteral("Scene.setPlayRange(0, 4800 * 4); Scene.setFrame(0)"));  // frames 0..120 at 30 fps
    // 19200 ticks at 160 per frame give 120, the last frame of the range.
    const int last = s->script(QStringLiteral("Scene.getPlayRange().end / Scene.getTimeStep()")).toInt();
    QVERIFY(last >= 60);
    const QRect bar = s->rect(QStringLiteral("Probe.widgetRect('Scrubber')"));
    QVERIFY(bar.isValid());
    // Where a frame sits, within the handle's margins at either end.
    const auto frameNear = [&](double fraction) {
        const int frame = s->script(QStringLiteral("Scene.getFrame()")).toInt();
        // 6 % of 120 frames is 7.2: for a click at 80 %, frame 96, anything from 89 to 103 passes.
        return qAbs(frame - fraction * last) <= 0.06 * last;
    };
    // A share of the bar's full width at half its height: on a bar 400 pixels wide, 0.8 lies 320
    // pixels from its left end.
    const auto at = [&](double fraction) { return QPoint(bar.left() + int(fraction * bar.width()), bar.center().y()); };
    QVERIFY(s->click(at(0.8)));
    QVERIFY2(s->waitUntil([&] { return frameNear(0.8); }, 10000),
             qPrintable(QStringLiteral("frame %1 after a click at 80%").arg(s->script(QStringLiteral("Scene.getFrame()")))));
    // A new press at another place, held down; the jump to 20 % is awaited before the drag, so
    // each step is seen by itself.
    QVERIFY(s->press(at(0.2)));
    QVERIFY(s->waitUntil([&] { return frameNear(0.2); }, 10000));
    QVERIFY(s->move(at(0.4)));
    QVERIFY(s->move(at(0.5)));
    // Half of 120 is frame 60, with 53 to 67 allowed. The stop at 40 %, frame 48, lies outside, so
    // the scrubber must have followed the last move.
    QVERIFY2(s->waitUntil([&] { return frameNear(0.5); }, 10000),
             qPrintable(QStringLiteral("frame %1 dragged to 50%").arg(s->script(QStringLiteral("Scene.getFrame()")))));
    QVERIFY(s->release());
}

// Drags a body part with the tool chosen by the "r" key and checks that the part ends up under the
// pointer, not merely that something moved.
void TestE2ePosewright::rotateToolMovesFigureUnderTheCursor()
{
    QVERIFY(start());
    const QRect view = s->rect(QStringLiteral("Probe.widgetRect('KxViewport')"));
    QVERIFY(s->click(view.topLeft() + QPoint(5, view.height() / 2)));  // the keyboard to the viewport, on empty floor
    // Set after the click into the viewport, so that whatever the click did to the selection does
    // not matter.
    s->script(QStringLiteral("Scene.setPrimarySelection(Scene.findNode('Demo'))"));
    QVERIFY(s->key(QStringLiteral("r")));
    QVERIFY(s->waitUntil([&] { return s->script(QStringLiteral("MainWindow.exists()")) == QLatin1String("true"); }));
    const QPoint grabbed = s->point(QStringLiteral("Probe.jointPoint('abdomen')"));
    QVERIFY(view.contains(grabbed));
    // Seven steps of about 10 by 3 pixels; the last one lands on the full offset.
    const QPoint offset(70, 20);
    QVERIFY(s->press(grabbed));
    for (int i = 1; i <= 7; ++i)
        QVERIFY(s->move(grabbed + offset * i / 7));
    QVERIFY(s->release());
    QPoint now;
    const bool follows = s->waitUntil([&] {
        now = s->point(QStringLiteral("Probe.jointPoint('abdomen')"));
        // Up to 8 pixels off, both directions added together, against a drag of 70 + 20 = 90, so a
        // part that stayed behind cannot pass.
        return (now - (grabbed + offset)).manhattanLength() <= 8;
    }, 10000);
    s->grab(view).save(shotPath(QStringLiteral("rotate-tool-moved")));
    QVERIFY2(follows, qPrintable(QStringLiteral("grabbed at %1,%2, dragged by %3,%4, the part is at %5,%6")
                                     .arg(grabbed.x()).arg(grabbed.y()).arg(offset.x()).arg(offset.y())
                                     .arg(now.x()).arg(now.y())));
}

// The test process itself opens no window, so it needs no display of its own; posewright runs on
// the one the session starts.
QTEST_GUILESS_MAIN(TestE2ePosewright)
#include "tst_e2eposewright.moc"
