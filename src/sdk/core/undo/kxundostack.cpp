#include "kxundostack.h"
#include "kxundoitem.h"

#include <QtDebug>

struct KxUndoStack::Step
{
    QString caption;
    std::vector<std::unique_ptr<KxUndoItem>> items;
    quint32 serial = 0;
};

namespace {

// Restores the replaying flag however a replay ends.
class ReplayGuard
{
public:
    explicit ReplayGuard(bool &flag) : m_flag(flag) { m_flag = true; }
    ~ReplayGuard() { m_flag = false; }

private:
    bool &m_flag;
};

}

KxUndoStack *KxUndoStack::instance()
{
    // Never destroyed: items may belong to plug-ins unloaded before exit.
    static KxUndoStack *stack = new KxUndoStack;
    return stack;
}

KxUndoStack::KxUndoStack() = default;

KxUndoStack::~KxUndoStack() = default;

bool KxUndoStack::canPushItems() const
{
    return m_enabled && !m_replaying;
}

void KxUndoStack::push(KxUndoItem *item)
{
    if (!item)
        return;
    std::unique_ptr<KxUndoItem> owned(item);
    if (!canPushItems())
        return;

    const bool wasClean = isClean();
    // A new change makes every step that could be redone meaningless.
    if (m_index < int(m_steps.size())) {
        m_steps.resize(size_t(m_index));
        if (m_cleanIndex > m_index)
            m_cleanIndex = -1;
    }
    if (!m_open.empty()) {
        m_open.back()->items.push_back(std::move(owned));
    } else {
        auto step = std::make_unique<Step>();
        step->caption = item->caption();
        step->items.push_back(std::move(owned));
        m_steps.push_back(std::move(step));
        ++m_index;
    }
    if (wasClean != isClean())
        emit cleanChanged(!wasClean);
    emit changed();
}

bool KxUndoStack::canUndo() const
{
    return m_index > 0 && m_open.empty() && !m_replaying;
}

bool KxUndoStack::canRedo() const
{
    return m_index < int(m_steps.size()) && m_open.empty() && !m_replaying;
}

QString KxUndoStack::undoCaption() const
{
    return m_index > 0 ? m_steps[size_t(m_index - 1)]->caption : QString();
}

QString KxUndoStack::redoCaption() const
{
    return m_index < int(m_steps.size()) ? m_steps[size_t(m_index)]->caption : QString();
}

int KxUndoStack::count() const
{
    return int(m_steps.size());
}

int KxUndoStack::index() const
{
    return m_index;
}

void KxUndoStack::clear()
{
    const bool wasClean = isClean();
    m_steps.clear();
    // Open holds stay open (their owners still close them) but lose what
    // they collected.
    for (auto &open : m_open) {
        open->items.clear();
        open->serial = ++m_lastSerial;
    }
    m_index = 0;
    m_cleanIndex = 0;
    if (wasClean != isClean())
        emit cleanChanged(isClean());
    emit changed();
}

void KxUndoStack::setEnabled(bool enabled)
{
    m_enabled = enabled;
}

bool KxUndoStack::isHolding() const
{
    return !m_open.empty();
}

qint64 KxUndoStack::memoryUsed() const
{
    qint64 total = 0;
    auto add = [&total](const Step &step) {
        for (const auto &item : step.items)
            total += item->size();
    };
    for (const auto &step : m_steps)
        add(*step);
    for (const auto &step : m_open)
        add(*step);
    return total;
}

void KxUndoStack::setClean()
{
    const bool wasClean = isClean();
    m_cleanIndex = m_index;
    if (!wasClean)
        emit cleanChanged(true);
}

bool KxUndoStack::isClean() const
{
    if (m_index != m_cleanIndex)
        return false;
    for (const auto &open : m_open) {
        if (!open->items.empty())
            return false;
    }
    return true;
}

void KxUndoStack::undo()
{
    if (m_replaying)
        return;
    if (!m_open.empty()) {
        qWarning("KxUndoStack::undo(): refused while an undo hold is open");
        return;
    }
    if (m_index <= 0)
        return;
    const bool wasClean = isClean();
    Step &step = *m_steps[size_t(m_index - 1)];
    {
        ReplayGuard guard(m_replaying);
        for (auto it = step.items.rbegin(); it != step.items.rend(); ++it)
            (*it)->undo();
    }
    --m_index;
    if (wasClean != isClean())
        emit cleanChanged(isClean());
    emit changed();
}

void KxUndoStack::redo()
{
    if (m_replaying)
        return;
    if (!m_open.empty()) {
        qWarning("KxUndoStack::redo(): refused while an undo hold is open");
        return;
    }
    if (m_index >= int(m_steps.size()))
        return;
    const bool wasClean = isClean();
    Step &step = *m_steps[size_t(m_index)];
    {
        ReplayGuard guard(m_replaying);
        for (auto &item : step.items)
            item->redo();
    }
    ++m_index;
    if (wasClean != isClean())
        emit cleanChanged(isClean());
    emit changed();
}

void KxUndoStack::openHold()
{
    m_open.push_back(std::make_unique<Step>());
    m_open.back()->serial = ++m_lastSerial;
}

quint32 KxUndoStack::holdSerial() const
{
    return m_open.empty() ? 0 : m_open.back()->serial;
}

void KxUndoStack::closeHold(const QString &caption)
{
    if (m_open.empty())
        return;
    const bool wasClean = isClean();
    std::unique_ptr<Step> step = std::move(m_open.back());
    m_open.pop_back();
    if (step->items.empty())
        return;
    if (!m_open.empty()) {
        auto &outer = m_open.back()->items;
        for (auto &item : step->items)
            outer.push_back(std::move(item));
        // Items folded into the outer hold are no longer its newest.
        m_open.back()->serial = ++m_lastSerial;
        return;
    }
    step->caption = caption.isEmpty() ? QStringLiteral("Edit") : caption;
    // Pushing already dropped the redo steps; keep the list consistent if
    // an undo or clear() came in between.
    if (m_index < int(m_steps.size()))
        m_steps.resize(size_t(m_index));
    m_steps.push_back(std::move(step));
    ++m_index;
    if (wasClean != isClean())
        emit cleanChanged(isClean());
    emit changed();
}
