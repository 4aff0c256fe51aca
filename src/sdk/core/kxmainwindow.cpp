#include "kxmainwindow.h"

#include "kxactionmgr.h"
#include "kxpane.h"
#include "kxpanemgr.h"
#include "kxpanetitlebar.h"
#include "kxsavefilter.h"
#include "kxviewportmgr.h"

#include <QDockWidget>

KxMainWindow::KxMainWindow(QWidget *parent)
    : QMainWindow(parent),
      m_paneMgr(new KxPaneMgr(this)),
      m_actionMgr(new KxActionMgr(this)),
      m_viewportMgr(new KxViewportMgr(this))
{
    setObjectName(QStringLiteral("MainWindow"));
    setDockOptions(dockOptions() | QMainWindow::AllowTabbedDocks);
    connect(m_paneMgr, &KxPaneMgr::paneAdded, this, &KxMainWindow::addPaneDock);
}

KxMainWindow::~KxMainWindow()
{
    // Actions may look up panes and filters while they go: they go first.
    delete m_actionMgr;
    m_actionMgr = nullptr;
    for (const QPointer<KxSaveFilter> &filter : qAsConst(m_filters))
        delete filter.data();
    m_filters.clear();
    delete m_paneMgr;
    m_paneMgr = nullptr;
}

void KxMainWindow::addPaneDock(KxPane *pane)
{
    if (!pane || m_docks.contains(pane))
        return;
    const QString className = QString::fromLatin1(pane->metaObject()->className());
    auto *dock = new QDockWidget(pane->getLabel().isEmpty() ? className : pane->getLabel(), this);
    dock->setObjectName(className + QStringLiteral("Dock"));
    dock->setTitleBarWidget(new KxPaneTitleBar(pane, dock));
    dock->setWidget(pane);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    m_docks.insert(pane, dock);
    connect(pane, &QObject::destroyed, this, [this](QObject *gone) {
        m_docks.remove(static_cast<KxPane *>(gone));
    });
}

QList<KxSaveFilter *> KxMainWindow::getSaveFilters() const
{
    QList<KxSaveFilter *> filters;
    for (const QPointer<KxSaveFilter> &filter : m_filters) {
        if (filter)
            filters.append(filter.data());
    }
    return filters;
}
