/*
 * Runs the real program on a private X server and lets a test drive it from outside.
 * startDisplay() has to succeed first, as its display name is handed to the program and to the
 * command line tools; startApp() then launches the program, connects to its probe socket and finds
 * its main window. From there control takes two paths: script(), rect() and point() ask the
 * program itself through the socket, while the mouse, keyboard and screenshot calls run external
 * tools against the display. No event loop turns here, so waiting is done by blocking calls and
 * polling.
 */
#include "kxe2esession.h"

#include "kxtestpaths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <cstdlib>

namespace {
// Milliseconds, applied to a single tool run, the start of a process or one probe answer.
const int StepTimeout = 30000;

// Returns true just for a normal exit with code 0. The output is handed over even when the tool
// reports failure, but left untouched when it times out or cannot start.
bool runTool(const QString &program, const QStringList &args, const QString &display, QByteArray *out = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(StepTimeout)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
}

KxE2eSession::KxE2eSession() = default;

KxE2eSession::~KxE2eSession()
{
    // The program is a client of the X server, so it is ended first and the server last. Both get
    // ten seconds to leave by themselves before they are killed.
    m_probe.abort();
    if (m_app.state() != QProcess::NotRunning) {
        m_app.terminate();
        if (!m_app.waitForFinished(10000)) {
            m_app.kill();
            m_app.waitForFinished();
        }
    }
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(10000)) {
            m_xvfb.kill();
            m_xvfb.waitForFinished();
        }
    }
}

// An empty result means that all three were found on the search path. import is the ImageMagick
// tool that grab() uses.
QString KxE2eSession::missingTools()
{
    QStringList missing;
    for (const char *tool : {"Xvfb", "xdotool", "import"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            missing << QLatin1String(tool);
    return missing.join(QLatin1String(", "));
}

bool KxE2eSession::startDisplay(QString *error)
{
    // -displayfd: the server picks a free display itself and tells which,
    // so sessions running side by side never race for a number.
    m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                          QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                          QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_xvfb.waitForStarted(StepTimeout)) {
        *error = QStringLiteral("Xvfb does not start: ") + m_xvfb.errorString();
        return false;
    }
    QByteArray number;
    QDeadlineTimer deadline(StepTimeout);
    // The number may arrive in pieces, so reading goes on until the newline that ends it: a lone
    // "1" could still become "12". The loop also stops when the server exits, instead of waiting
    // out the deadline.
    while (!number.contains('\n') && !deadline.hasExpired() && m_xvfb.state() == QProcess::Running) {
        m_xvfb.waitForReadyRead(500);
        number += m_xvfb.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        *error = QStringLiteral("Xvfb named no display: ") + QString::fromLocal8Bit(m_xvfb.readAllStandardError());
        return false;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    return true;
}

bool KxE2eSession::startApp(const QStringList &args, QString *error)
{
    // The session can start the program more than once, provided the earlier run has ended, since
    // QProcess ignores start() while it is running. The old probe connection is dropped, and
    // output still unread is saved because a new start clears the process's buffers.
    m_probe.abort();
    if (m_app.isOpen())
        appOutput();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Settings are kept under the session's own directory, so a run neither reads nor changes
    // those of the user.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("POSEWRIGHT_TEST_PROBE"), m_dir.filePath(QStringLiteral("probe")));
    // Keeps the program from registering with the session manager of the desktop the tests are run
    // from.
    env.remove(QStringLiteral("SESSION_MANAGER"));
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // The runtime directory must be open to its owner alone; Qt complains about wider permissions.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // Strict string checks fault libxkbcommon-x11, which strndup()s the
    // server's unterminated atom names: a read strndup bounds itself.
    QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    if (asan.contains(QLatin1String("strict_string_checks=1"))) {
        asan.replace(QLatin1String("strict_string_checks=1"), QLatin1String("strict_string_checks=0"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), asan);
    }
    m_app.setProcessEnvironment(env);
    m_app.setProcessChannelMode(QProcess::MergedChannels);
    QStringList all = args;
    // A default figure is supplied unless the test names what to load. The options are matched as
    // whole arguments, so the value has to follow as a separate one.
    if (!args.contains(QStringLiteral("--scene")) && !args.contains(QStringLiteral("--figure")))
        all << QStringLiteral("--figure") << QStringLiteral(SWAY_TEST_SOURCE_DIR "/data/demo-figure.json");
    m_app.start(QStringLiteral(SWAY_TEST_BINARY_DIR "/bin/posewright"), all);
    if (!m_app.waitForStarted(StepTimeout)) {
        *error = QStringLiteral("posewright does not start: ") + m_app.errorString();
        return false;
    }
    // The socket is not there until the program has opened it, so connecting is tried again and
    // again. A program that has died also ends the wait, to save the full minute; the check below
    // tells the two cases apart.
    const bool connected = waitFor([this] {
        if (!isRunning())
            return true;
        m_probe.connectToServer(path(QStringLiteral("probe")));
        return m_probe.waitForConnected(1000);
    }, 60000);
    if (!connected || !isRunning()) {
        *error = QStringLiteral("posewright's probe does not answer: ") + appOutput();
        return false;
    }
    // Asked again until it answers: a window that is mapped, unmapped and
    // mapped again while the program lays itself out ends a --sync search.
    QByteArray ids;
    const bool shown = waitFor([&] {
        // Cleared for each attempt, so that ids from an earlier search cannot be taken for new
        // ones.
        ids.clear();
        return !isRunning()
            || (runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                    QStringLiteral("--pid"), QString::number(m_app.processId())},
                        m_display, &ids)
                && !ids.trimmed().isEmpty());
    }, 60000);
    if (!shown || !isRunning()) {
        *error = QStringLiteral("posewright's window does not show");
        return false;
    }
    // The main window is the widest of the program's windows.
    int widest = -1;
    for (const QByteArray &id : ids.split('\n')) {
        if (id.trimmed().isEmpty())
            continue;
        QByteArray geometry;
        runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QString::fromLatin1(id.trimmed())}, m_display, &geometry);
        const int x = geometry.indexOf("Geometry: ");
        // From "Geometry: 1280x1024" the ten characters of the label are skipped and the part
        // before the x gives 1280. A window without readable geometry counts as 0 wide, which
        // still beats the initial -1, so some window gets chosen. Of equally wide ones the first
        // stays.
        const int w = x < 0 ? 0 : geometry.mid(x + 10).split('x').value(0).toInt();
        if (w > widest) {
            widest = w;
            m_window = QString::fromLatin1(id.trimmed());
        }
    }
    // Wait for the scripts of start-up to have run and the pane to be laid out.
    if (!waitFor([this] { return !script(QStringLiteral("Probe.widgetRect('KxSwayLayerView')")).isEmpty(); })) {
        *error = QStringLiteral("the Sway canvas does not show: ") + appOutput();
        return false;
    }
    // Nothing started here manages windows, so the keyboard focus is set by hand; key() and type()
    // depend on it.
    return focusMainWindow();
}

bool KxE2eSession::isRunning()
{
    // Without an event loop the process's end is noticed only here.
    if (m_app.state() == QProcess::Running)
        m_app.waitForFinished(0);
    return m_app.state() == QProcess::Running;
}

// Gives the exit code, or -1 both for a crash and for a program still running after the timeout,
// which is left to run on.
int KxE2eSession::waitForExit(int timeoutMs)
{
    if (m_app.state() != QProcess::NotRunning && !m_app.waitForFinished(timeoutMs))
        return -1;
    return m_app.exitStatus() == QProcess::NormalExit ? m_app.exitCode() : -1;
}

// Returns everything collected so far, including earlier runs of the same session. Reading empties
// the process's buffer, hence the copy in m_output.
QString KxE2eSession::appOutput()
{
    if (m_app.isOpen())
        m_output += QString::fromLocal8Bit(m_app.readAll());
    return m_output;
}

// One line goes out and one line comes back. An answer "ok 10 20 300 400" sets ok and returns "10
// 20 300 400"; other answers come back whole with ok false, as do the texts for a missing
// connection or a timeout.
QString KxE2eSession::script(const QString &code, bool *ok)
{
    if (ok)
        *ok = false;
    if (m_probe.state() != QLocalSocket::ConnectedState)
        return QStringLiteral("not connected");
    QString line = code;
    // A newline would end the request early, so the code is joined into one line and must not
    // depend on its line breaks.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_probe.write(line.toUtf8() + '\n');
    m_probe.flush();
    QDeadlineTimer deadline(StepTimeout);
    // A complete line is looked for before the connection is checked, so an answer that has
    // already arrived is still read after the program closes the socket.
    while (!m_probe.canReadLine()) {
        if (deadline.hasExpired() || m_probe.state() != QLocalSocket::ConnectedState)
            return QStringLiteral("no answer");
        m_probe.waitForReadyRead(200);
    }
    const QString answer = QString::fromUtf8(m_probe.readLine()).chopped(1);
    if (answer.startsWith(QLatin1String("ok "))) {
        if (ok)
            *ok = true;
        return answer.mid(3);
    }
    return answer;
}

QRect KxE2eSession::rect(const QString &code)
{
    const QStringList parts = script(code).split(QLatin1Char(' '));
    // Expects left, top, width and height. Error texts and empty answers do not split into four
    // parts and give a null rectangle.
    if (parts.size() != 4)
        return QRect();
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

QPoint KxE2eSession::point(const QString &code)
{
    const QStringList parts = script(code).split(QLatin1Char(' '));
    if (parts.size() != 2)
        return QPoint(-1, -1);
    return QPoint(parts[0].toInt(), parts[1].toInt());
}

// The condition is tested before the deadline, so it runs at least once even with a timeout of 0.
// A slow condition is not interrupted and can overrun the limit.
bool KxE2eSession::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

bool KxE2eSession::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    // The end of the program stops the wait at once, and the last check turns that into false.
    // True therefore means that the condition held and the program was still running.
    return waitFor([&] { return !isRunning() || condition(); }, timeoutMs) && isRunning();
}

QString KxE2eSession::state()
{
    if (isRunning())
        return QStringLiteral("running");
    // The exit status has meaning just after the process has ended, and the exit code just when it
    // did not crash, hence the order of the checks.
    if (m_app.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("crashed");
    return QStringLiteral("exit code %1").arg(m_app.exitCode());
}

// Success means that xdotool did its part, not that the program has handled the event; a test
// should wait for the effect with waitUntil().
bool KxE2eSession::xdo(const QStringList &args)
{
    return runTool(QStringLiteral("xdotool"), args, m_display);
}

bool KxE2eSession::move(QPoint p)
{
    return xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
}

bool KxE2eSession::click(QPoint p, int button)
{
    return xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                QStringLiteral("click"), QString::number(button)});
}

// The X server keeps the button down after xdotool has exited, so press(), some move() calls and
// release() together make a drag.
bool KxE2eSession::press(QPoint p, int button)
{
    return xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                QStringLiteral("mousedown"), QString::number(button)});
}

bool KxE2eSession::release(int button)
{
    return xdo({QStringLiteral("mouseup"), QString::number(button)});
}

bool KxE2eSession::key(const QString &keys)
{
    // Keys are separated by single spaces and sent in turn: "ctrl+z Return" is two strokes.
    // Modifiers held at that moment are lifted while they are sent.
    return xdo(QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + keys.split(QLatin1Char(' ')));
}

bool KxE2eSession::type(const QString &text)
{
    // Twenty milliseconds between the strokes.
    return xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

bool KxE2eSession::focusMainWindow()
{
    return !m_window.isEmpty() && xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_window});
}

QImage KxE2eSession::grab(const QRect &area)
{
    QByteArray png;
    if (!runTool(QStringLiteral("import"), {QStringLiteral("-display"), m_display, QStringLiteral("-window"),
                                            QStringLiteral("root"), QStringLiteral("png:-")},
                 m_display, &png))
        return QImage();
    // The whole screen is captured and then cut, so the area is in the screen coordinates that
    // move() and click() use. A null area keeps the full picture, and a failed capture gives a
    // null image.
    return QImage::fromData(png, "PNG").copy(area);
}

// Returns -1 for images of different size, which cannot be compared pixel by pixel.
int kxChangedPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    // Both are brought to 32 bits per pixel, so that the scan lines can be read as QRgb below.
    // Transparency plays no part in the comparison.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int changed = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        // A pixel counts once if one of its channels differs by more than 8, which lets slight
        // shifts of colour pass: red 100 against 108 is the same, against 109 it is changed.
        for (int col = 0; col < x.width(); ++col)
            if (std::abs(qRed(p[col]) - qRed(q[col])) > 8 || std::abs(qGreen(p[col]) - qGreen(q[col])) > 8
                || std::abs(qBlue(p[col]) - qBlue(q[col])) > 8)
                ++changed;
    }
    return changed;
}
