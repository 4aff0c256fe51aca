/*
 * Lets scripts look up the window's actions by class name. A missing window or action manager
 * gives a null action, which goes through wrapHostObject() like a found one.
 */
#include "kxactionmgrscript.h"

#include "kxaction.h"
#include "kxactionmgr.h"
#include "kxapplication.h"
#include "kxmainwindow.h"
#include "kxscriptvaluetypes.h"

KxActionMgrScript::KxActionMgrScript(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("ActionMgr"));
}

QScriptValue KxActionMgrScript::findAction(const QString &className) const
{
    KxMainWindow *window = kxApp->getInterface();
    KxAction *action = window && window->getActionMgr() ? window->getActionMgr()->findAction(className) : nullptr;
    return KxScriptValueTypes::wrapHostObject(engine(), action);
}
