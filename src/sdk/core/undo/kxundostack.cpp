#include "kxundostack.h"
#include "kxundoitem.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>
#include <QScopedValueRollback>
#include <QtDebug>

#include <algorithm>

struct KxUndoStack::Step
{
    QString caption;
    std::vector<std::unique_ptr<KxUndoItem>> items;
    // Open holds only: the hold's identity, and each source's newest item
    // in it (see openItem()).
    quint32 hold = 0;
    QHash<const void *, KxUndoItem *> newest;
};

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

}

// QEvent lets this class mark an event spontaneous; declared as Qt Test
// declares it, which may be linked into the same program.
class QSpontaneKeyEvent
{
public:
    static inline void setSpontaneous(QEvent *ev)
    {
        ev->setSpontaneous();
    }

private:
    QSpontaneKeyEvent();
    ~QSpontaneKeyEvent();
};

namespace {

// Delivers each user input event inside an undo group, so that all the
// changes its handlers make become one step. Runs before the application
// delivers any event; the event is sent again from here, to be let through
// this time, as spontaneous as it came.
bool deliverInGroup(void **data)
{
    static QEvent *redelivering = nullptr;
    static bool spontaneous = false;
    auto *receiver = static_cast<QObject *>(data[0]);
    auto *event = static_cast<QEvent *>(data[1]);
    if (!receiver || !event)
        return false;
    if (event == redelivering) {
        redelivering = nullptr;
        if (spontaneous)
            QSpontaneKeyEvent::setSpontaneous(event);
        return false;
    }
    if (!isUserInput(event->type()) || !QCoreApplication::instance()
        || receiver->thread() != QCoreApplication::instance()->thread()
        || QThread::currentThread() != receiver->thread())
        return false;
    const QScopedValueRollback<QEvent *> sending(redelivering, event);
    const QScopedValueRollback<bool> spont(spontaneous, event->spontaneous());
    kxUndoStack->beginGroup();
    const bool result = QCoreApplication::sendEvent(receiver, event);
    kxUndoStack->endGroup();
    *static_cast<bool *>(data[2]) = result;
    return true;
}

}

KxUndoStack *KxUndoStack::instance()
{
    // Never destroyed: items may belong to plug-ins unloaded before exit.
    static KxUndoStack *stack = new KxUndoStack;
    return stack;
}

KxUndoStack::KxUndoStack()
{
    QInternal::registerCallback(QInternal::EventNotifyCallback, deliverInGroup);
}

KxUndoStack::~KxUndoStack() = default;

bool KxUndoStack::canPushItems() const
{
    return m_enabled && !m_replaying;
}

void KxUndoStack::push(KxUndoItem *item)
{
    push(item, nullptr);
}

void KxUndoStack::push(KxUndoItem *item, const void *source)
{
    if (!item)
        return;
    std::unique_ptr<KxUndoItem> owned(item);
    if (!canPushItems())
        return;

    const bool wasClean = isClean();
    dropRedoSteps();
    if (!m_open.empty()) {
        Step &open = *m_open.back();
        if (source)
            open.newest.insert(source, item);
        open.items.push_back(std::move(owned));
    } else if (!m_groups.empty() && m_groupStep >= 0 && m_groupStep == m_index - 1) {
        // The group's step was the saved state: it no longer is.
        if (m_cleanIndex == m_index)
            m_cleanIndex = -1;
        m_steps[size_t(m_groupStep)]->items.push_back(std::move(owned));
    } else {
        auto step = std::make_unique<Step>();
        step->caption = item->caption();
        for (auto it = m_groups.rbegin(); it != m_groups.rend(); ++it) {
            if (!it->isEmpty()) {
                step->caption = *it;
                break;
            }
        }
        step->items.push_back(std::move(owned));
        appendStep(std::move(step));
        if (!m_groups.empty())
            m_groupStep = m_index - 1;
    }
    notifyChanged(wasClean);
}

KxUndoItem *KxUndoStack::openItem(const void *source) const
{
    if (m_open.empty() || !source)
        return nullptr;
    return m_open.back()->newest.value(source, nullptr);
}

void KxUndoStack::beginGroup(const QString &caption)
{
    m_groups.push_back(caption);
}

void KxUndoStack::endGroup()
{
    if (m_groups.empty())
        return;
    m_groups.pop_back();
    if (m_groups.empty())
        m_groupStep = -1;
}

void KxUndoStack::dropRedoSteps()
{
    // A new change makes every step that could be redone meaningless.
    if (m_index < int(m_steps.size())) {
        m_steps.resize(size_t(m_index));
        if (m_cleanIndex > m_index)
            m_cleanIndex = -1;
    }
}

void KxUndoStack::appendStep(std::unique_ptr<Step> step)
{
    step->newest.clear();
    m_steps.push_back(std::move(step));
    ++m_index;
}

void KxUndoStack::notifyChanged(bool wasClean)
{
    const bool clean = isClean();
    if (wasClean != clean)
        emit cleanChanged(clean);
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
        open->newest.clear();
        open->items.clear();
    }
    m_index = 0;
    m_cleanIndex = 0;
    m_groupStep = -1;
    notifyChanged(wasClean);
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
        const QScopedValueRollback<bool> replaying(m_replaying, true);
        for (auto it = step.items.rbegin(); it != step.items.rend(); ++it)
            (*it)->undo();
    }
    --m_index;
    m_groupStep = -1;
    notifyChanged(wasClean);
    emit replayed();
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
        const QScopedValueRollback<bool> replaying(m_replaying, true);
        for (auto &item : step.items)
            item->redo();
    }
    ++m_index;
    m_groupStep = -1;
    notifyChanged(wasClean);
    emit replayed();
}

quint32 KxUndoStack::openHold()
{
    m_open.push_back(std::make_unique<Step>());
    m_open.back()->hold = ++m_lastHold;
    return m_lastHold;
}

void KxUndoStack::closeHold(quint32 hold, const QString &caption)
{
    const auto found = std::find_if(m_open.begin(), m_open.end(),
                                    [hold](const std::unique_ptr<Step> &open) { return open->hold == hold; });
    if (found == m_open.end())
        return;
    const bool wasClean = isClean();
    std::unique_ptr<Step> step = std::move(*found);
    const auto enclosing = m_open.erase(found);
    if (step->items.empty())
        return;
    if (enclosing != m_open.begin()) {
        // A nested hold joins the hold that was open before it. Its items
        // are now the newest of their sources there.
        Step &outer = **std::prev(enclosing);
        for (auto it = step->newest.constBegin(); it != step->newest.constEnd(); ++it)
            outer.newest.insert(it.key(), it.value());
        for (auto &item : step->items)
            outer.items.push_back(std::move(item));
        return;
    }
    // The oldest open hold: its items all came before anything a newer hold
    // collected, so it is a step of its own.
    step->caption = caption.isEmpty() ? QStringLiteral("Edit") : caption;
    // Pushing already dropped the redo steps; keep the list consistent if
    // an undo or clear() came in between.
    dropRedoSteps();
    appendStep(std::move(step));
    notifyChanged(wasClean);
}
