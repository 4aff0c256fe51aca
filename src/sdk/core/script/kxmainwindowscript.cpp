#include "kxmainwindowscript.h"

#include "kxactionmgrscript.h"
#include "kxapplication.h"
#include "kxpanemgrscript.h"
#include "kxscriptvaluetypes.h"

KxMainWindowScript::KxMainWindowScript(QObject *parent)
    : QObject(parent), m_paneMgr(new KxPaneMgrScript(this)), m_actionMgr(new KxActionMgrScript(this))
{
    setObjectName(QStringLiteral("MainWindow"));
}

bool KxMainWindowScript::exists() const
{
    return kxApp->getInterface() != nullptr;
}

QScriptValue KxMainWindowScript::getPaneMgr() const
{
    return KxScriptValueTypes::wrapHostObject(engine(), m_paneMgr);
}

QScriptValue KxMainWindowScript::getActionMgr() const
{
    return KxScriptValueTypes::wrapHostObject(engine(), m_actionMgr);
}
