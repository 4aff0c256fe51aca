/*
 * Hands the pane's identifying string to the base class, which does the rest.
 */
#include "kxparameterspaneaction.h"

KxParametersPaneAction::KxParametersPaneAction(QObject *parent)
    : KxPaneAction(QStringLiteral("KxParametersPane"), parent)
{
    setObjectName(QStringLiteral("KxParametersPaneAction"));
}

KxParametersPaneAction::~KxParametersPaneAction() = default;
