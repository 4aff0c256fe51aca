/*
 * Brings a pane, named by its class, into view. The pane is looked up through the application, its
 * main window and the pane manager whenever it is needed, so one that was added late is found and
 * a deleted one is not used.
 */
#include "kxpaneaction.h"

#include "kxapplication.h"
#include "kxmainwindow.h"
#include "kxpane.h"
#include "kxpanemgr.h"

#include <QDockWidget>

KxPaneAction::KxPaneAction(const QString &paneClassName, QObject *parent)
    : KxAction(QString(), QString(), parent)
    , m_paneClassName(paneClassName)
{
}

KxPaneAction::~KxPaneAction() = default;

KxPane *KxPaneAction::findTargetPane() const
{
    KxMainWindow *window = kxApp->getInterface();
    KxPaneMgr *panes = window ? window->getPaneMgr() : nullptr;
    return panes ? panes->findPane(m_paneClassName) : nullptr;
}

void KxPaneAction::init()
{
    if (text().isEmpty()) {
        KxPane *pane = findTargetPane();
        const QString label = pane ? pane->getLabel() : QString();
        // Set before the description, which quotes it. Without a pane or a label, the class name
        // is shown.
        setText(label.isEmpty() ? m_paneClassName : label);
    }
    if (getDescription().isEmpty())
        setDescription(tr("Show the %1 pane.").arg(text()));
    KxAction::init();
}

QString KxPaneAction::getActionGroup() const
{
    return tr("Window");
}

void KxPaneAction::executeAction()
{
    KxPane *pane = findTargetPane();
    if (!pane)
        return;
    // The main window keeps each pane in a dock widget.
    if (auto *dock = qobject_cast<QDockWidget *>(pane->parentWidget())) {
        // A closed dock hides its pane too, and raise brings it to the front among tabbed docks.
        dock->show();
        dock->raise();
    }
    pane->show();
    pane->raise();
}
