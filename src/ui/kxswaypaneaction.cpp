/*
 * Builds the action from its pane's class name and hands it to the help manager, if there is one.
 */
#include "kxswaypaneaction.h"

#include "kxapplication.h"
#include "kxhelpmgr.h"

KxSwayPaneAction::KxSwayPaneAction()
    : KxPaneAction(QStringLiteral("KxSwayPane"))
{
    if (KxHelpMgr *help = kxApp->getHelpMgr())
        help->setOnlineHelp(this);
}

KxSwayPaneAction::~KxSwayPaneAction() = default;
