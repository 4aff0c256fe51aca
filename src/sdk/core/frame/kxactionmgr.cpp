/*
 * Owns the program's actions, one per class, and finds them by name for menus. addAction() takes
 * ownership and initializes an action before announcing it; a destroyed action drops out of the
 * list by itself.
 */
#include "kxactionmgr.h"

#include "kxaction.h"

#include <QDebug>
#include <QMenu>

KxActionMgr::KxActionMgr(QObject *parent)
    : QObject(parent)
{
}

KxActionMgr::~KxActionMgr()
{
    // The actions are children; drop the list first so that their
    // destruction does not touch it.
    const QList<KxAction *> actions = m_actions;
    m_actions.clear();
    qDeleteAll(actions);
}

// A refused duplicate is deleted, so the caller must not use its pointer after false. Adding the
// same action twice returns true without a second signal.
bool KxActionMgr::addAction(KxAction *action)
{
    if (!action)
        return false;
    if (m_actions.contains(action))
        return true;
    const QString className = QString::fromLatin1(action->metaObject()->className());
    for (KxAction *a : qAsConst(m_actions)) {
        if (className == QLatin1String(a->metaObject()->className())) {
            qWarning() << "KxActionMgr: an action of class" << className << "already exists";
            delete action;
            return false;
        }
    }
    action->setParent(this);
    m_actions.append(action);
    // The pointer is only compared: by now the action is no KxAction any more.
    connect(action, &QObject::destroyed, this, [this, action] { m_actions.removeAll(action); });
    if (!action->isInitialized())
        action->init();
    emit actionAdded(action);
    return true;
}

// Class names win over object names, which are tried only when no class matches.
KxAction *KxActionMgr::findAction(const QString &className) const
{
    for (KxAction *a : m_actions) {
        if (className == QLatin1String(a->metaObject()->className()))
            return a;
    }
    for (KxAction *a : m_actions) {
        if (a->objectName() == className)
            return a;
    }
    return nullptr;
}

// The menu shares the action; ownership stays with the manager.
bool KxActionMgr::addActionToMenu(const QString &className, QMenu *menu) const
{
    KxAction *action = findAction(className);
    if (!action || !menu)
        return false;
    menu->addAction(action);
    return true;
}
