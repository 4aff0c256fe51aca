#ifndef KXACTIONMENU_H
#define KXACTIONMENU_H

#include "kxglobal.h"

#include <QMenu>

class KxActionMgr;

// A menu filled with host actions named by class.
class KXCORE_EXPORT KxActionMenu : public QMenu
{
    Q_OBJECT
public:
    // Without a manager the main window's action manager is used.
    explicit KxActionMenu(const QString &title = QString(), QWidget *parent = nullptr,
                          KxActionMgr *manager = nullptr);
    ~KxActionMenu() override;

    using QMenu::insertAction;
    using QMenu::insertSeparator;

    // Inserts the action of that class before the entry at index (-1 or an
    // index past the end appends). False when no such action exists.
    bool insertAction(const QString &className, int index);
    QAction *insertSeparator(int index);

private:
    KxActionMgr *manager() const;
    QAction *entryAt(int index) const;

    KxActionMgr *m_manager;
};

#endif
