/*
 * Gives the test programs their paths, a file size limit, simulated drags and a way to run the
 * built program. runPosewright() puts together an environment, starts the program, waits for it
 * and fills a PosewrightRun. The exit codes below zero stand for endings that have no exit code,
 * and failure() turns them into text.
 */
#include "kxtestsupport.h"
#include "kxtestpaths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace KxTestSupport {

QString sourcePath(const QString &relative)
{
    return QDir(QStringLiteral(SWAY_TEST_SOURCE_DIR)).filePath(relative);
}

QString dataPath(const QString &fileName)
{
    return sourcePath(QStringLiteral("data/") + fileName);
}

QString binaryPath(const QString &relative)
{
    return QDir(QStringLiteral(SWAY_TEST_BINARY_DIR)).filePath(relative);
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    // Remembered before anything changes. m_read tells the destructor that there is something to
    // put back, even if setting the new limit fails.
    m_saved = quint64(limit.rlim_cur);
    m_read = true;
    // By default this signal ends the process. Ignored, the write that crosses the limit returns
    // an error instead.
    m_handler = signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again later.
    limit.rlim_cur = rlim_t(bytes);
    m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (!m_read)
        return;
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(m_saved);
    setrlimit(RLIMIT_FSIZE, &limit);
    // Comes after the limit is lifted, so no write can raise the signal with its old handler in
    // place.
    signal(SIGXFSZ, m_handler);
}

QByteArray fileBytes(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Made on the first run, removed when the test program ends.
static QString runFolder(const QString &name)
{
    static QTemporaryDir root(QDir::temp().filePath(QStringLiteral("posewright-run-XXXXXX")));
    const QString path = root.filePath(name);
    // Succeeds for a folder that is already there, so later runs use the same one.
    QDir().mkpath(path);
    // Qt wants the runtime folder the user's alone.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString PosewrightRun::failure() const
{
    const QString command = QStringLiteral("posewright ") + arguments.join(QLatin1Char(' '));
    if (exitCode == TimedOut)
        return command + QStringLiteral(": did not finish\n") + err;
    if (exitCode == Crashed)
        return command + QStringLiteral(": crashed\n") + err;
    if (exitCode != 0)
        return QStringLiteral("%1: ended with %2\n%3").arg(command).arg(exitCode).arg(err);
    return QString();
}

PosewrightRun runPosewright(const QStringList &arguments, const PosewrightOptions &options)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       options.configHome.isEmpty() ? runFolder(QStringLiteral("config")) : options.configHome);
    // Keeps Qt from complaining about a missing runtime folder on stderr.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runFolder(QStringLiteral("runtime")));
    if (!options.platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), options.platform);
    // Inserted last, so a variable given by the caller replaces one set above.
    environment.insert(options.environment);

    PosewrightRun run;
    run.arguments = arguments;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(binaryPath(QStringLiteral("bin/posewright")), arguments);
    // This is also false when the program could not be started. The run then counts as TimedOut,
    // and the reason is added to err further down.
    if (!process.waitForFinished(options.timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.exitCode = PosewrightRun::TimedOut;
    } else {
        // After a crash exitCode() means nothing, so it is read only for a normal exit.
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : int(PosewrightRun::Crashed);
    }
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    if (process.error() == QProcess::FailedToStart)
        run.err += process.errorString();
    return run;
}

// Needs at least one point; with just one it is a click.
void drag(QWidget *widget, const QList<QPoint> &points)
{
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, points.first());
    for (int i = 1; i < points.size(); ++i) {
        // A move has no button of its own but reports the left one as held, which is how a widget
        // tells a drag from a hover.
        QMouseEvent move(QEvent::MouseMove, points.at(i), widget->mapToGlobal(points.at(i)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, points.last());
}

}
