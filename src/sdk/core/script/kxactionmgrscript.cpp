#include "kxactionmgrscript.h"

#include "kxaction.h"
#include "kxactionmgr.h"
#include "kxapplication.h"
#include "kxmainwindow.h"

KxActionMgrScript::KxActionMgrScript(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("ActionMgr"));
}

QObject *KxActionMgrScript::findAction(const QString &className) const
{
    KxMainWindow *window = kxApp->getInterface();
    if (!window || !window->getActionMgr())
        return nullptr;
    return window->getActionMgr()->findAction(className);
}
