/*
 * Keeps the application-wide state behind one shared object: the current main window, the help
 * manager and the resources folder. The window is registered through setInterface and read back by
 * calls such as getDialogParent, which give null once it has been destroyed. A resources path set
 * here is also written to QSettings, so it outlives the run.
 */
#include "kxapplication.h"
#include "kxinstallpaths.h"
#include "kxhelpmgr.h"
#include "kxmainwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
const char kResourcesKey[] = "resourcesPath";
}

KxApplication *KxApplication::instance()
{
    // Made on the first call and not deleted here, so it stays usable while static objects are
    // torn down.
    static KxApplication *app = new KxApplication;
    return app;
}

KxApplication::KxApplication()
    : m_helpMgr(new KxHelpMgr(this))
{
}

KxApplication::~KxApplication() = default;

void KxApplication::setInterface(KxMainWindow *window)
{
    // Without this, setting the same window twice would leave two handlers on it.
    if (m_interface)
        disconnect(m_interface, &QObject::destroyed, this, nullptr);
    m_interface = window;
    if (window) {
        // Forget the window when it goes, so no caller gets a dead pointer.
        connect(window, &QObject::destroyed, this, [this](QObject *gone) {
            if (m_interface == gone)
                m_interface = nullptr;
        });
    }
}

QString KxApplication::getResourcesPath() const
{
    if (!m_resourcesPath.isEmpty())
        return m_resourcesPath;
    const QSettings settings;
    const QString stored = settings.value(QLatin1String(kResourcesKey)).toString();
    if (!stored.isEmpty())
        return stored;
    // applicationDirPath needs an application object; before there is one, the current directory
    // stands in.
    const QDir dir(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath());
    const QString beside = dir.filePath(QStringLiteral("resources"));
    const QString installed = QDir::cleanPath(dir.filePath(QStringLiteral(KX_INSTALLED_RESOURCES_DIR)));
    // If neither folder exists, the path beside the program is still returned, so a result does
    // not prove the folder is there.
    if (!QFileInfo(beside).isDir() && QFileInfo(installed).isDir())
        return installed;
    return beside;
}

void KxApplication::setResourcesPath(const QString &path)
{
    m_resourcesPath = path;
    QSettings s;
    if (path.isEmpty())
        s.remove(QLatin1String(kResourcesKey));
    else
        s.setValue(QLatin1String(kResourcesKey), path);
}

QWidget *KxApplication::getDialogParent() const
{
    return m_interface;
}

void KxApplication::requestStateScript(KxScript &script)
{
    emit saveStateScript(script);
}
