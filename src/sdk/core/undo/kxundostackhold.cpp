/*
 * Opens an undo hold on construction and closes it through accept() or, failing that, the
 * destructor.
 */
#include "kxundostackhold.h"
#include "kxundostack.h"

KxUndoStackHold::KxUndoStackHold()
    : m_id(kxUndoStack->openHold())
{
}

KxUndoStackHold::~KxUndoStackHold()
{
    // Closing without accept() still keeps every change undoable.
    if (m_open)
        close(QStringLiteral("Edit"));
}

void KxUndoStackHold::accept(const QString &caption)
{
    if (m_open)
        close(caption);
}

void KxUndoStackHold::close(const QString &caption)
{
    // Cleared so that the destructor does not close the hold again after accept().
    m_open = false;
    kxUndoStack->closeHold(m_id, caption);
}
