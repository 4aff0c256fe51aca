/*
 * Makes the scene's first node the primary selection each time the action is executed.
 */
#include "kxhelloaction.h"

#include "kxscene.h"

KxHelloAction::KxHelloAction()
    : KxAction(tr("Select First Node"), tr("Selects the first node of the scene."))
{
    setObjectName(QStringLiteral("KxHelloAction"));
}

QString KxHelloAction::getActionGroup() const
{
    return QStringLiteral("Hello");
}

void KxHelloAction::executeAction()
{
    // first() needs a list that is not empty.
    if (kxScene->getNumNodes() > 0)
        kxScene->setPrimarySelection(kxScene->getNodes().first());
}
