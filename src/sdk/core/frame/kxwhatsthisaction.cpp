/*
 * Switches the application into Qt's What's This mode from an action in the Help group, doing
 * nothing when that mode is already on.
 */
#include "kxwhatsthisaction.h"

#include <QWhatsThis>

KxWhatsThisAction::KxWhatsThisAction(QObject *parent)
    : KxAction(tr("What's &This?"), tr("Click on any part of the window to learn what it does."), parent)
{
    setObjectName(QStringLiteral("KxWhatsThisAction"));
    setShortcut(QKeySequence::WhatsThis);
}

KxWhatsThisAction::~KxWhatsThisAction() = default;

QString KxWhatsThisAction::getActionGroup() const
{
    return tr("Help");
}

void KxWhatsThisAction::executeAction()
{
    if (!QWhatsThis::inWhatsThisMode())
        QWhatsThis::enterWhatsThisMode();
}
