#ifndef KXUNDOSTACK_H
#define KXUNDOSTACK_H

#include "kxglobal.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class KxUndoItem;

// The host's undo history: a list of steps, each a captioned group of items.
// Outside a hold every pushed item is a step of its own; while a hold is
// open the items collect into one step that the hold names when it is
// accepted.
class KXCORE_EXPORT KxUndoStack : public QObject
{
    Q_OBJECT
public:
    static KxUndoStack *instance();

    // False while a step is being undone or redone, and while the stack is
    // disabled.
    bool canPushItems() const;
    // Takes ownership. Pushing discards every step that could be redone.
    // When pushing is not possible the item is deleted.
    void push(KxUndoItem *item);

    bool canUndo() const;
    bool canRedo() const;
    QString undoCaption() const;
    QString redoCaption() const;
    int count() const;   // number of steps
    int index() const;   // steps that can be undone
    void clear();
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    bool isReplaying() const { return m_replaying; }
    bool isHolding() const;
    // Bytes held by all steps, as told by the items.
    qint64 memoryUsed() const;
    // Identifies the innermost open hold, 0 when none is open. An item
    // pushed while the serial stays the same is still alive, so a source
    // that remembers its own newest item may fold a later change of the
    // same thing into it instead of pushing another.
    quint32 holdSerial() const;

    // Marks the current state as saved; isClean() tells whether it still is.
    void setClean();
    bool isClean() const;

public Q_SLOTS:
    // Both are refused (with a warning) while a hold is open.
    void undo();
    void redo();

Q_SIGNALS:
    void changed();
    void cleanChanged(bool clean);

private:
    friend class KxUndoStackHold;
    KxUndoStack();
    ~KxUndoStack() override;
    void openHold();
    void closeHold(const QString &caption);
    struct Step;
    std::vector<std::unique_ptr<Step>> m_steps;
    std::vector<std::unique_ptr<Step>> m_open;  // one per open hold, innermost last
    int m_index = 0;
    int m_cleanIndex = 0;
    quint32 m_lastSerial = 0;
    bool m_replaying = false;
    bool m_enabled = true;
};

#define kxUndoStack (KxUndoStack::instance())

#endif
