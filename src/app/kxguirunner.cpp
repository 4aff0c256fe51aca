/*
 * Runs the program with its window, from the first setup to the exit code. run() builds the
 * window, lets startUp() restore and load before the window shows, and queues afterStart() so that
 * scripts, saving and the screenshot happen inside the event loop. Failures meet in m_failed,
 * which skips the scripts and the save and gives exit code 1 to runs that end by themselves, while
 * the texts gather in m_problems for one dialog. Teardown has a fixed order: audio, window, scene,
 * plug-ins.
 */
#include "kxguirunner.h"

#include "kxappwindow.h"
#include "kxdialogservice.h"
#include "kxaudiooutput.h"
#include "kxglviewport.h"
#include "kxpluginmgr.h"
#include "kxscene.h"
#include "kxstyle.h"
#include "kxviewport.h"
#include "kxtestprobe.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

namespace {
QtMessageHandler previousHandler = nullptr;

// The offscreen platform warns about every dock that asks for its size;
// the warning says nothing to a user of --screenshot or --quit.
void filterMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Matched by the start of Qt's text; everything else goes on to the handler that was installed
    // before.
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support propagateSizeHints")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}
}

KxGuiRunner::KxGuiRunner(const KxCommandLine &options)
    : m_options(options)
{
}

KxGuiRunner::~KxGuiRunner() = default;

bool KxGuiRunner::interactive() const
{
    return !m_options.quit && m_options.screenshot.isEmpty();
}

void KxGuiRunner::report(const QString &message)
{
    warn(message);
    m_failed = true;
}

void KxGuiRunner::warn(const QString &message)
{
    std::fprintf(stderr, "posewright: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    m_problems << message;
}

bool KxGuiRunner::startUp()
{
    QString sinkError;
    if (!m_options.audioOut.isEmpty() && !KxAudioOutput::instance()->setSinkFile(m_options.audioOut, &sinkError)) {
        report(sinkError);
        return false;
    }
    // Load errors do not stop startUp(), yet report() marks the run failed: the scene and figures
    // still open, but afterStart() then leaves out the scripts and the save.
    if (m_options.pluginPathGiven || QDir(m_options.pluginPath).exists()) {
        QStringList errors;
        kxPluginMgr->loadPlugins(m_options.pluginPath, &errors);
        for (const QString &error : qAsConst(errors))
            report(error);
    }
    m_window->createPluginObjects();
    // The interface as the user left it, before anything of this run's.
    m_window->setStateScriptEnabled(!m_options.noState);
    QString stateError;
    // Only a warning: m_failed stays as it was, so a --quit run can still exit with 0.
    if (!m_window->runStateScript(&stateError))
        warn(QObject::tr("The interface state was not restored: %1").arg(stateError));

    QString error;
    if (!m_options.scene.isEmpty() && !m_window->openScene(m_options.scene, &error)) {
        report(error);
        return false;
    }
    for (const QString &fileName : qAsConst(m_options.figures)) {
        if (!m_window->loadFigure(fileName, &error)) {
            report(error);
            return false;
        }
    }
    // What the command line built is the starting point, not a change.
    m_window->markSceneClean();
    return true;
}

void KxGuiRunner::afterStart()
{
    if (!m_window)
        return;
    // Any earlier report() makes this false. With scripts a, b and c and an error in b, c and the
    // save are left out, but a screenshot is still written below.
    bool ok = !m_failed;
    QString error;
    for (const QString &fileName : qAsConst(m_options.scripts)) {
        if (!ok)
            break;
        if (!m_window->runScript(fileName, &error)) {
            report(error);
            ok = false;
        }
    }
    if (ok && !m_options.save.isEmpty() && !m_window->saveScene(m_options.save, &error)) {
        report(error);
        ok = false;
    }

    if (!m_options.screenshot.isEmpty()) {
        // Handles what the scripts left queued, such as repaints, before the picture is taken.
        QCoreApplication::processEvents();
        const QImage shot = m_window->screenshot();
        QImageWriter writer(m_options.screenshot, "png");
        if (shot.isNull() || !writer.write(shot))
            report(QStringLiteral("%1: cannot write the screenshot: %2").arg(m_options.screenshot, writer.errorString()));
    }
    if (!interactive()) {
        // Ends the exec() in run() and becomes its return value. It comes after the screenshot so
        // that a failed write counts too.
        QCoreApplication::exit(m_failed ? 1 : 0);
        return;
    }
    if (!m_problems.isEmpty())
        KxDialogService::warning(m_window, QObject::tr("Posewright"), m_problems.join(QLatin1Char('\n')));
    m_problems.clear();
}

int KxGuiRunner::run()
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        previousHandler = qInstallMessageHandler(filterMessages);
    QApplication::setStyle(new KxStyle);
    m_window = new KxAppWindow;
    // Once, for a user at the window; --quit and --screenshot runs stay quiet.
    if (!KxGLViewport::knownUnavailableReason().isEmpty() && interactive())
        std::fprintf(stderr, "posewright: %s\n", KxGLViewport::fallbackNotice().toLocal8Bit().constData());
    // The probe listens before startUp(), and a failure to listen counts as a failed run.
    const QString probePath = qEnvironmentVariable("POSEWRIGHT_TEST_PROBE");
    if (!probePath.isEmpty()) {
        QString error;
        if (!(new KxTestProbe(m_window))->listen(probePath, &error))
            report(error);
    }
    const bool started = startUp();
    m_window->fitToPanes();
    m_window->show();
    int code = 0;
    // A --quit or --screenshot run whose start failed never enters the loop: no script runs, no
    // picture is written and the code becomes 1 below. An interactive run goes on, so the user
    // gets the window and the messages.
    if (started || interactive()) {
        // Fires once the loop is running; with m_window as its context it is dropped if the window
        // is deleted first.
        QTimer::singleShot(0, m_window, [this] { afterStart(); });
        code = QApplication::exec();
    }
    if (m_failed && !interactive())
        code = 1;
    // A closed window kept its state itself; an ended run keeps it here.
    QString error;
    if (m_window && !interactive() && !m_window->saveStateScript(&error))
        warn(error);
    // Plug-in objects go before the plug-ins' code does.
    KxAudioOutput::instance()->close();
    // The QPointer is null if the window has already been deleted, and deleting null does nothing.
    delete m_window;
    kxScene->clear();
    kxPluginMgr->unloadAll();
    return code;
}
