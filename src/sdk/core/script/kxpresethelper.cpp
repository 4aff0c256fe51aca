/*
 * Answers with the scene's primary selection, replaced by its skeleton when it is a bone that has
 * one; a bone without a skeleton is returned as itself.
 */
#include "kxpresethelper.h"

#include "kxbone.h"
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
    if (qobject_cast<KxBone *>(node) && node->getSkeleton())
        return node->getSkeleton();
    return node;
}
