/*
 * Lets callers look up an action below the main window by its exact class name, not that of a base
 * class; without a window or a match the result is null.
 */
#include "kxactionmgrscript.h"

#include "kxapplication.h"
#include "kxmainwindow.h"

#include <QAction>

KxActionMgrScript::KxActionMgrScript(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("ActionMgr"));
}

QObject *KxActionMgrScript::findAction(const QString &className) const
{
    KxMainWindow *window = kxApp->getInterface();
    if (!window)
        return nullptr;
    const QList<QAction *> actions = window->findChildren<QAction *>();
    for (QAction *action : actions) {
        if (className == QLatin1String(action->metaObject()->className()))
            return action;
    }
    return nullptr;
}
