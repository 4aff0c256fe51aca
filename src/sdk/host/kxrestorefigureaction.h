#ifndef KXRESTOREFIGUREACTION_H
#define KXRESTOREFIGUREACTION_H

#include "kxaction.h"

class KxNode;

// "Restore Figure": puts the selected figure and its bones back into their
// rest pose at the scene time, as one undo step. With a bone selected its
// figure is restored; a node outside any figure is restored on its own.
class KXCORE_EXPORT KxRestoreFigureAction : public KxAction
{
    Q_OBJECT
public:
    explicit KxRestoreFigureAction(QObject *parent = nullptr);
    ~KxRestoreFigureAction() override;

public Q_SLOTS:
    void executeAction() override;

private:
    void onSelectionChanged(KxNode *node);
};

#endif
