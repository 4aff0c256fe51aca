/*
 * Builds menus from actions looked up by class name, using the menu's own manager or else the main
 * window's.
 */
#include "kxactionmenu.h"

#include "kxaction.h"
#include "kxactionmgr.h"
#include "kxapplication.h"
#include "kxmainwindow.h"

KxActionMenu::KxActionMenu(const QString &title, QWidget *parent, KxActionMgr *manager)
    : QMenu(title, parent)
    , m_manager(manager)
{
}

KxActionMenu::~KxActionMenu() = default;

// Asked anew on each call, so a menu may be created before the main window exists.
KxActionMgr *KxActionMenu::manager() const
{
    if (m_manager)
        return m_manager;
    KxMainWindow *window = kxApp->getInterface();
    return window ? window->getActionMgr() : nullptr;
}

// Null for an index out of range, including -1, which makes both insert methods append: with 3
// entries, index 3 adds a fourth.
QAction *KxActionMenu::entryAt(int index) const
{
    const QList<QAction *> entries = actions();
    return (index >= 0 && index < entries.size()) ? entries.at(index) : nullptr;
}

bool KxActionMenu::insertAction(const QString &className, int index)
{
    KxActionMgr *mgr = manager();
    KxAction *action = mgr ? mgr->findAction(className) : nullptr;
    if (!action)
        return false;
    QMenu::insertAction(entryAt(index), action);
    return true;
}

QAction *KxActionMenu::insertSeparator(int index)
{
    QAction *before = entryAt(index);
    return before ? QMenu::insertSeparator(before) : addSeparator();
}
