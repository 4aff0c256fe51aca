#ifndef KXACTIONMGR_H
#define KXACTIONMGR_H

#include "kxglobal.h"

#include <QList>
#include <QObject>

class KxAction;
class QMenu;

// Holds the host's actions (its own and those of the plug-ins) and finds
// them by class name.
class KXCORE_EXPORT KxActionMgr : public QObject
{
    Q_OBJECT
public:
    explicit KxActionMgr(QObject *parent = nullptr);
    ~KxActionMgr() override;

    // Takes ownership and runs the action's init() unless it already ran.
    // An action whose class is already present is refused (deleted, false).
    bool addAction(KxAction *action);
    // The action whose class (meta-object class name) is className, else
    // the first whose object name is className, or null.
    KxAction *findAction(const QString &className) const;
    QList<KxAction *> getActions() const { return m_actions; }
    // Appends the action of that class to the menu; false when unknown.
    bool addActionToMenu(const QString &className, QMenu *menu) const;

Q_SIGNALS:
    void actionAdded(KxAction *action);

private:
    QList<KxAction *> m_actions;
};

#endif
