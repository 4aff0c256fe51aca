/*
 * Looks up a pane by class name in the main window present at the moment of the call; nothing is
 * cached, and null comes back while there is no window or pane manager.
 */
#include "kxpanemgrscript.h"

#include "kxapplication.h"
#include "kxmainwindow.h"
#include "kxpane.h"
#include "kxpanemgr.h"

KxPaneMgrScript::KxPaneMgrScript(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("PaneMgr"));
}

KxPane *KxPaneMgrScript::findPane(const QString &className) const
{
    KxMainWindow *window = kxApp->getInterface();
    if (!window || !window->getPaneMgr())
        return nullptr;
    return window->getPaneMgr()->findPane(className);
}
