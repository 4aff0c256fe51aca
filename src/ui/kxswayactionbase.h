#ifndef KXSWAYACTIONBASE_H
#define KXSWAYACTIONBASE_H

#include "kxaction.h"

class KxSwayLayer;
class KxSwayPane;
class KxSwayPose;

// Base of the pane's commands. An action keeps no pointer to the pane, a
// layer or a dot: it looks the pane up each time it needs it, so a pane
// made after the action, or one that went, is seen as it is.
class KxSwayActionBase : public KxAction
{
    Q_OBJECT
public:
    KxSwayActionBase(const QString &text, const QString &description);
    ~KxSwayActionBase() override;

    QString getActionGroup() const override;
    // The pane of class KxSwayPane in the main window's pane manager; null
    // without a window or without such a pane.
    virtual KxSwayPane *getPane();

    // One of the pane's options, as an option action mirrors it.
    struct Option
    {
        bool (KxSwayPane::*get)();
        void (KxSwayPane::*set)(bool);
        void (KxSwayPane::*changed)(bool);
    };

protected:
    // What an option action's init() and toggleAction() do: take the
    // option's state and follow its changes; pass the user's change on.
    void initOption(const Option &option);
    void toggleOption(const Option &option, bool onOff);

    // The pane's active layer, or null.
    KxSwayLayer *getActiveLayer();
    // The active layer's selected dot (and the layer), or null.
    KxSwayPose *getSelectedPose(KxSwayLayer **layer = nullptr);

private:
    void warnNoPane(const char *operation) const;
};

#endif
