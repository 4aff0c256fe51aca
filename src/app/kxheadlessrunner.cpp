#include "kxheadlessrunner.h"

#include "kxaudiooutput.h"
#include "kxfigureloader.h"
#include "kxpluginmgr.h"
#include "kxscene.h"
#include "kxscenefile.h"
#include "kxscriptengine.h"
#include "kxskeleton.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <memory>

KxHeadlessRunner::KxHeadlessRunner(const KxCommandLine &options) : m_options(options)
{
}

bool KxHeadlessRunner::fail(const QString &message)
{
    std::fprintf(stderr, "posewright: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    return false;
}

bool KxHeadlessRunner::runSteps()
{
    // A missing default folder only means that no plug-in was installed.
    if (m_options.pluginPathGiven || QDir(m_options.pluginPath).exists()) {
        QStringList errors;
        kxPluginMgr->loadPlugins(m_options.pluginPath, &errors);
        if (!errors.isEmpty())
            return fail(errors.join(QStringLiteral("\nposewright: ")));
    }

    QString error;
    if (!m_options.audioOut.isEmpty() && !KxAudioOutput::instance()->setSinkFile(m_options.audioOut, &error))
        return fail(error);
    if (!m_options.scene.isEmpty() && !KxSceneFile::load(m_options.scene, &error))
        return fail(error);

    for (const QString &fileName : qAsConst(m_options.figures)) {
        KxSkeleton *figure = KxFigureLoader::load(fileName, &error);
        if (!figure)
            return fail(error);
        kxScene->addNode(figure);
        if (!kxScene->getPrimarySelection())
            kxScene->setPrimarySelection(figure);
    }

    if (!m_options.scripts.isEmpty()) {
        KxScriptEngine engine;
        for (const QString &fileName : qAsConst(m_options.scripts)) {
            const bool ran = engine.runFile(fileName, &error);
            // There is no event loop: what a script let go with deleteLater()
            // goes now, as it would in the window.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!ran)
                return fail(error);
        }
    }

    if (!m_options.save.isEmpty() && !KxSceneFile::save(m_options.save, &error))
        return fail(error);
    return true;
}

int KxHeadlessRunner::run()
{
    const bool ok = runSteps();
    KxAudioOutput::instance()->close();
    // Plug-in objects live in the scene; they go before their code does.
    kxScene->clear();
    kxPluginMgr->unloadAll();
    return ok ? 0 : 1;
}
