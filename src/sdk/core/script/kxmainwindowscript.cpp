/*
 * Backs the script global that stands for the main window. The pane and action managers are made
 * once with it and handed out wrapped for the calling engine. Saving goes through a filter looked
 * up by class name; its result code is returned and a message, if there is one, is printed.
 */
#include "kxmainwindowscript.h"

#include "kxactionmgrscript.h"
#include "kxapplication.h"
#include "kxpanemgrscript.h"
#include "kxscriptvaluetypes.h"
#include "kxsavefilter.h"
#include "kxscriptengine.h"

#include <memory>

// Both managers are children of this object, so Qt deletes them with it.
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

int KxMainWindowScript::saveWithFilter(const QString &filterClassName, const QString &fileName)
{
    KxSaveFilter *filter = KxSaveFilter::findFilter(filterClassName);
    // Without a window nothing holds the filters: one is made for this save.
    std::unique_ptr<KxSaveFilter> made;
    if (!filter) {
        made.reset(KxSaveFilter::createFilter(filterClassName));
        filter = made.get();
    }
    QString message;
    const int code = filter ? filter->saveWithoutDialogs(fileName, &message) : int(KxFileIO::NoFilter);
    if (!filter)
        message = QStringLiteral("%1: %2").arg(filterClassName, KxFileIO::resultText(code));
    if (!message.isEmpty()) {
        // engine() is null when the call comes from C++ and not from a script; the cast then gives
        // null and nothing is printed.
        if (auto *scripts = qobject_cast<KxScriptEngine *>(engine()))
            scripts->printText(message);
    }
    return code;
}
