#include "kxswayfilteraction.h"

KxSwayFilterAction::KxSwayFilterAction() : KxSaveFilterAction(QStringLiteral("KxSwayFilter"))
{
    updateOnlineHelp();
}

KxSwayFilterAction::~KxSwayFilterAction() = default;
