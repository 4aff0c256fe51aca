#include "kxmainwindowscript.h"

#include "kxactionmgrscript.h"
#include "kxapplication.h"
#include "kxpanemgrscript.h"

KxMainWindowScript::KxMainWindowScript(QObject *parent)
    : QObject(parent), m_paneMgr(new KxPaneMgrScript(this)), m_actionMgr(new KxActionMgrScript(this))
{
    setObjectName(QStringLiteral("MainWindow"));
}

bool KxMainWindowScript::exists() const
{
    return kxApp->getInterface() != nullptr;
}

QObject *KxMainWindowScript::getPaneMgr() const
{
    return m_paneMgr;
}

QObject *KxMainWindowScript::getActionMgr() const
{
    return m_actionMgr;
}
