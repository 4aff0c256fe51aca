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
    // The same, for an item made by `source` (any object that changes
    // state). While a hold is open the innermost hold remembers the item as
    // that source's newest, so the source can extend it (openItem()) instead
    // of pushing one item per change.
    void push(KxUndoItem *item, const void *source);
    // The newest item `source` pushed into the innermost open hold since it
    // opened; null outside a hold. The hold owns it: use it only until the
    // next change of the undo history.
    KxUndoItem *openItem(const void *source) const;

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
    // One user action, one step: while a group is open, the items pushed
    // outside any hold make a single step, captioned after the innermost
    // named group open at its first item, else after that item. Groups
    // nest. kxcore opens one around each user input event and each action.
    void beginGroup(const QString &caption = QString());
    void endGroup();
    bool isGrouping() const { return !m_groups.empty(); }

    // Bytes held by all steps, as told by the items.
    qint64 memoryUsed() const;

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
    // After undo() or redo() has replayed a step (and changed() went out):
    // values changed without their owners being told.
    void replayed();

private:
    friend class KxUndoStackHold;
    KxUndoStack();
    ~KxUndoStack() override;
    struct Step;
    quint32 openHold();
    void closeHold(quint32 hold, const QString &caption);
    void appendStep(std::unique_ptr<Step> step);
    void dropRedoSteps();
    void notifyChanged(bool wasClean);
    std::vector<std::unique_ptr<Step>> m_steps;
    std::vector<std::unique_ptr<Step>> m_open;  // one per open hold, innermost last
    int m_index = 0;
    int m_cleanIndex = 0;
    quint32 m_lastHold = 0;
    std::vector<QString> m_groups;  // captions of the open groups, innermost last
    int m_groupStep = -1;           // the step the open groups collect into
    bool m_replaying = false;
    bool m_enabled = true;
};

#define kxUndoStack (KxUndoStack::instance())

#endif
