/*
 * Gives undo items a generic caption and a size that counts sizeof(KxUndoItem) alone.
 */
#include "kxundoitem.h"

KxUndoItem::KxUndoItem() = default;

KxUndoItem::~KxUndoItem() = default;

int KxUndoItem::size() const
{
    return int(sizeof(KxUndoItem));
}

QString KxUndoItem::caption() const
{
    return QStringLiteral("Edit");
}
