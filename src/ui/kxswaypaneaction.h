#ifndef KXSWAYPANEACTION_H
#define KXSWAYPANEACTION_H

#include "kxpaneaction.h"

// Shows the Sway pane; the host does the showing.
class KxSwayPaneAction : public KxPaneAction
{
    Q_OBJECT
public:
    KxSwayPaneAction();
    ~KxSwayPaneAction() override;
};

#endif
