#ifndef KXWHATSTHISACTION_H
#define KXWHATSTHISACTION_H

#include "kxaction.h"

// Help > What's This: the next click on a widget shows its what's-this
// text. Scripts find it by class name to offer the same help in their own
// dialogs.
class KXCORE_EXPORT KxWhatsThisAction : public KxAction
{
    Q_OBJECT
public:
    explicit KxWhatsThisAction(QObject *parent = nullptr);
    ~KxWhatsThisAction() override;

    QString getActionGroup() const override;

public Q_SLOTS:
    void executeAction() override;
};

#endif
