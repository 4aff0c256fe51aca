/*
 * Gives the pane's actions their shared lookups and the two-way link between a checkable action
 * and a pane option. Lookups run from pane to active layer to selected dot, and yield null as soon
 * as one step finds nothing.
 */
#include "kxswayactionbase.h"

#include "kxswaylayer.h"
#include "kxswaypane.h"


KxSwayActionBase::KxSwayActionBase(const QString &text, const QString &description)
    : KxAction(text, description)
{
}

KxSwayActionBase::~KxSwayActionBase() = default;

QString KxSwayActionBase::getActionGroup() const
{
    return tr("Sway");
}

KxSwayPane *KxSwayActionBase::getPane()
{
    return KxSwayPane::find();
}

void KxSwayActionBase::initOption(const Option &option)
{
    if (KxSwayPane *pane = getPane()) {
        // The option's current state is taken first; the connection then carries later changes
        // into the action.
        setChecked((pane->*option.get)());
        connect(pane, option.changed, this, &KxAction::setOn);
    } else {
        warnNoPane("init()");
    }
    KxAction::init();
}

void KxSwayActionBase::toggleOption(const Option &option, bool onOff)
{
    if (KxSwayPane *pane = getPane())
        (pane->*option.set)(onOff);
    else
        warnNoPane("toggleAction(bool)");
}

KxSwayLayer *KxSwayActionBase::getActiveLayer()
{
    KxSwayPane *pane = getPane();
    return pane ? pane->getActiveLayer() : nullptr;
}

KxSwayPose *KxSwayActionBase::getSelectedPose(KxSwayLayer **layer)
{
    KxSwayLayer *active = getActiveLayer();
    if (layer)
        *layer = active;
    // The layer is handed out even when it has no selected dot, so callers test the returned dot;
    // if that is not null, neither is the layer.
    return active ? active->getSelectedPose() : nullptr;
}

void KxSwayActionBase::warnNoPane(const char *operation) const
{
    qWarning("No KxSwayPane instance found in %s::%s", metaObject()->className(), operation);
}
