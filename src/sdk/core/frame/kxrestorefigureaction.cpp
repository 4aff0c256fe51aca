/*
 * Resets the selected node, or the whole figure it belongs to, to its rest pose. The action is
 * enabled only while something is selected.
 */
#include "kxrestorefigureaction.h"

#include "kxbone.h"
#include "kxscene.h"
#include "kxskeleton.h"
#include "kxundostackhold.h"

KxRestoreFigureAction::KxRestoreFigureAction(QObject *parent)
    : KxAction(tr("Restore Figure"), tr("Put the selected figure and its bones back into their rest pose."),
               parent)
{
    setObjectName(QStringLiteral("KxRestoreFigureAction"));
    connect(kxScene, &KxScene::primarySelectionChanged, this, &KxRestoreFigureAction::onSelectionChanged);
    // The signal reports later changes only, so the starting state is set by hand.
    onSelectionChanged(kxScene->getPrimarySelection());
}

KxRestoreFigureAction::~KxRestoreFigureAction() = default;

void KxRestoreFigureAction::executeAction()
{
    KxNode *node = kxScene->getPrimarySelection();
    if (!node)
        return;
    // A selected bone stands for its whole figure; a node without a skeleton is reset alone.
    if (KxSkeleton *figure = node->getSkeleton())
        node = figure;
    // Opened before the first reset and accepted after the last, so the figure and its bones share
    // one "Restore Figure" entry.
    KxUndoStackHold hold;
    node->resetTransform();
    if (auto *figure = qobject_cast<KxSkeleton *>(node)) {
        for (KxBone *bone : figure->getAllBones())
            bone->resetTransform();
    }
    hold.accept(tr("Restore Figure"));
    kxScene->update();
}

void KxRestoreFigureAction::onSelectionChanged(KxNode *node)
{
    setEnabled(node != nullptr);
}
