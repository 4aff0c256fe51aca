#include "kxaction.h"

#include "kxapplication.h"
#include "kxhelpmgr.h"
#include "kxundostack.h"

KxAction::KxAction(const QString &text, const QString &description, QObject *parent)
    : QAction(text, parent)
    , m_description(description)
{
    setStatusTip(description);
    connect(this, &QAction::triggered, this, &KxAction::onTriggered);
    // Every change of the checked state, by the user or by setOn(), is
    // reported; QAction does not signal a change to the same value, which
    // ends a two-way binding after one round.
    connect(this, &QAction::toggled, this, &KxAction::toggleAction);
}

KxAction::~KxAction() = default;

void KxAction::setDescription(const QString &description)
{
    m_description = description;
    setStatusTip(description);
    if (m_initialized)
        updateOnlineHelp();
}

void KxAction::init()
{
    if (toolTip().isEmpty() || toolTip() == text())
        setToolTip(m_description.isEmpty() ? text() : m_description);
    updateOnlineHelp();
    m_initialized = true;
}

QString KxAction::getActionGroup() const
{
    return tr("General");
}

void KxAction::updateOnlineHelp()
{
    if (KxHelpMgr *help = kxApp->getHelpMgr())
        help->setOnlineHelp(this, m_description);
}

void KxAction::setOn(bool on)
{
    setChecked(on);
}

void KxAction::executeAction()
{
}

void KxAction::toggleAction(bool)
{
}

void KxAction::onTriggered()
{
    // Checkable actions report through toggleAction() instead.
    if (isCheckable())
        return;
    // Whatever the command changes is one undo step, named after it.
    kxUndoStack->beginGroup(text().remove(QLatin1Char('&')).remove(QStringLiteral("...")));
    executeAction();
    kxUndoStack->endGroup();
}
