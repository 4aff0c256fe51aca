#ifndef KXHELLOACTION_H
#define KXHELLOACTION_H

#include "kxaction.h"

// Selects the scene's first node; in the window's "Hello" menu.
class KxHelloAction : public KxAction
{
    Q_OBJECT
public:
    KxHelloAction();
    QString getActionGroup() const override;

public Q_SLOTS:
    void executeAction() override;
};

#endif
