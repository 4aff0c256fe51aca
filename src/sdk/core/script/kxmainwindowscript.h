#ifndef KXMAINWINDOWSCRIPT_H
#define KXMAINWINDOWSCRIPT_H

#include "kxglobal.h"

#include <QObject>
#include <QScriptable>
#include <QScriptValue>

class KxActionMgrScript;
class KxPaneMgrScript;

// The global `MainWindow` of scripts. It exists also without a window, so
// that `MainWindow.getPaneMgr().findPane(name)` simply finds nothing there.
class KxMainWindowScript : public QObject, protected QScriptable
{
    Q_OBJECT
public:
    explicit KxMainWindowScript(QObject *parent = nullptr);

public Q_SLOTS:
    bool exists() const;
    QScriptValue getPaneMgr() const;
    QScriptValue getActionMgr() const;
    // Saves through the save filter of that class without any dialog (see
    // KxSaveFilter::saveWithoutDialogs) and returns its result code: 0 when
    // saved, -2 when the filter's check refused, -3 when no filter of that
    // class is registered, else the filter's own code. Why it did not save
    // is printed. Without a window the filter is made for the one save.
    int saveWithFilter(const QString &filterClassName, const QString &fileName);

private:
    KxPaneMgrScript *m_paneMgr;
    KxActionMgrScript *m_actionMgr;
};

#endif
