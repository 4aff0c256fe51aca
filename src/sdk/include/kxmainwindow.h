#ifndef KXMAINWINDOW_H
#define KXMAINWINDOW_H

#include "kxglobal.h"

#include <QMainWindow>

class KxActionMgr;
class KxPaneMgr;
class KxViewportMgr;

// The host's main window. Exists only when the host runs with a user
// interface; kxApp->getInterface() returns it.
class KXCORE_EXPORT KxMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit KxMainWindow(QWidget *parent = nullptr);
    ~KxMainWindow() override;

    KxPaneMgr *getPaneMgr() const { return m_paneMgr; }
    KxActionMgr *getActionMgr() const { return m_actionMgr; }
    KxViewportMgr *getViewportMgr() const { return m_viewportMgr; }

private:
    KxPaneMgr *m_paneMgr;
    KxActionMgr *m_actionMgr;
    KxViewportMgr *m_viewportMgr;
};

#endif
