#ifndef KXAPPLICATION_H
#define KXAPPLICATION_H

#include "kxglobal.h"

#include <QObject>
#include <QString>

class KxHelpMgr;
class KxMainWindow;
class KxScript;
class QWidget;

// The host application object. Without a user interface (tests, scripts
// run with --no-gui) usingInterface() is false and getInterface() null.
class KXCORE_EXPORT KxApplication : public QObject
{
    Q_OBJECT
public:
    static KxApplication *instance();

    bool usingInterface() const { return m_interface != nullptr; }
    KxMainWindow *getInterface() const { return m_interface; }
    void setInterface(KxMainWindow *window);

    QString getResourcesPath() const;
    void setResourcesPath(const QString &path);

    // Parent for message boxes and dialogs: the main window, or null.
    QWidget *getDialogParent() const;
    KxHelpMgr *getHelpMgr() const { return m_helpMgr; }

    // Asks every listener to append its interface state to the script.
    void requestStateScript(KxScript &script);

Q_SIGNALS:
    void saveStateScript(KxScript &script);

private:
    KxApplication();
    ~KxApplication() override;

    KxMainWindow *m_interface = nullptr;
    KxHelpMgr *m_helpMgr;
    QString m_resourcesPath;
};

#define kxApp (KxApplication::instance())

#endif
