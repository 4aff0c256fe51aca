#ifndef KXTESTSUPPORT_H
#define KXTESTSUPPORT_H

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Shared helpers of the test programs.
class QWidget;

namespace KxTestSupport {

// Path of a file in the source tree, e.g. dataPath("demo-figure.json").
QString sourcePath(const QString &relative);
QString dataPath(const QString &fileName);
// Path of a file in the build tree, e.g. binaryPath("bin/posewright").
QString binaryPath(const QString &relative);

// While it lives, files this process writes cannot grow past the given
// size: writes fail part of the way, as on a full disk (SIGXFSZ ignored).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    bool isActive() const { return m_active; }

private:
    Q_DISABLE_COPY(FileSizeLimit)
    quint64 m_saved = 0;
    void (*m_handler)(int) = nullptr;
    bool m_read = false;
    bool m_active = false;
};

// The whole content of a file, or a null array when it cannot be read.
QByteArray fileBytes(const QString &fileName);

// A left-button drag through the given points (widget pixels), as a hand
// would make it: press, moves with the button held, release.
void drag(QWidget *widget, const QList<QPoint> &points);

// How runPosewright() starts the built program.
struct PosewrightOptions
{
    // XDG_CONFIG_HOME; empty gives the test program's own temporary
    // folder, the same for every run, never the user's.
    QString configHome;
    // QT_QPA_PLATFORM; empty keeps the test's own (an X server's "xcb").
    QString platform = QStringLiteral("offscreen");
    int timeoutMs = 120000;
    // Set on top of the test's environment and the above.
    QProcessEnvironment environment;
};

// What one run of posewright did.
struct PosewrightRun
{
    enum { TimedOut = -1, Crashed = -2 };

    QStringList arguments;
    int exitCode = TimedOut;  // or Crashed
    QString out;              // standard output
    QString err;              // error output

    bool succeeded() const { return exitCode == 0; }
    // Empty when the run ended with 0, else what happened, for QVERIFY2.
    QString failure() const;
};

// Runs bin/posewright with the arguments and waits for it; one that
// outlives the timeout is killed.
PosewrightRun runPosewright(const QStringList &arguments, const PosewrightOptions &options = PosewrightOptions());

}

#endif
