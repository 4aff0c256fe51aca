#ifndef KXPARAMETERSPANEACTION_H
#define KXPARAMETERSPANEACTION_H

#include "kxpaneaction.h"

// Window › Parameters: shows the Parameters pane.
class KxParametersPaneAction : public KxPaneAction
{
    Q_OBJECT
public:
    explicit KxParametersPaneAction(QObject *parent = nullptr);
    ~KxParametersPaneAction() override;
};

#endif
