#ifndef KXPANEMGRSCRIPT_H
#define KXPANEMGRSCRIPT_H

#include "kxglobal.h"

#include <QObject>

class KxPane;

// `MainWindow.getPaneMgr()` in scripts: finds panes of the main window by
// class name; without a window it finds none.
class KxPaneMgrScript : public QObject
{
    Q_OBJECT
public:
    explicit KxPaneMgrScript(QObject *parent = nullptr);

public Q_SLOTS:
    KxPane *findPane(const QString &className) const;
};

#endif
