#include "kxpresethelper.h"

#include "kxnode.h"
#include "kxscene.h"
#include "kxskeleton.h"

KxPresetHelper::KxPresetHelper(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("KxPresetHelper"));
}

KxNode *KxPresetHelper::getSelectedFigure() const
{
    KxNode *node = kxScene->getPrimarySelection();
    if (node && node->inherits("KxBone") && node->getSkeleton())
        return node->getSkeleton();
    return node;
}
