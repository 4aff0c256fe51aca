#ifndef KXMAINWINDOW_H
#define KXMAINWINDOW_H

#include "kxglobal.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSet>

class KxActionMgr;
class KxPane;
class KxPaneMgr;
class KxSaveFilter;
class KxViewportMgr;
class QDockWidget;

// The host's main window. Exists only when the host runs with a user
// interface; kxApp->getInterface() returns it. Every pane added to its pane
// manager is shown in a dock with the pane's title bar.
class KXCORE_EXPORT KxMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit KxMainWindow(QWidget *parent = nullptr);
    ~KxMainWindow() override;

    KxPaneMgr *getPaneMgr() const { return m_paneMgr; }
    KxActionMgr *getActionMgr() const { return m_actionMgr; }
    KxViewportMgr *getViewportMgr() const { return m_viewportMgr; }

    // Creates, through the registered class factories, every pane, save
    // filter and action not made yet: panes first, then filters, then
    // actions, so that an action's init() finds its pane or filter. Returns
    // the number of objects made.
    int createPluginObjects();
    QDockWidget *getPaneDock(KxPane *pane) const { return m_docks.value(pane); }
    QList<KxSaveFilter *> getSaveFilters() const;

private:
    void addPaneDock(KxPane *pane);

    KxPaneMgr *m_paneMgr;
    KxActionMgr *m_actionMgr;
    KxViewportMgr *m_viewportMgr;
    QHash<KxPane *, QDockWidget *> m_docks;
    QList<QPointer<KxSaveFilter>> m_filters;
    QSet<QString> m_created;  // classes already made through their factory
};

#endif
