#ifndef KXACTIONMGRSCRIPT_H
#define KXACTIONMGRSCRIPT_H

#include "kxglobal.h"

#include <QObject>
#include <QScriptable>
#include <QScriptValue>

// `MainWindow.getActionMgr()` in scripts: finds the action manager's actions
// by class name; without a window it finds none.
class KxActionMgrScript : public QObject, protected QScriptable
{
    Q_OBJECT
public:
    explicit KxActionMgrScript(QObject *parent = nullptr);

public Q_SLOTS:
    QScriptValue findAction(const QString &className) const;
};

#endif
