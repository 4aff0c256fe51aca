/*
 * Runs the main window's panes, save filters and actions, which createPluginObjects makes from the
 * class factories of the plugins. A new pane goes to the pane manager, whose paneAdded signal
 * leads to addPaneDock, where it gets a dock and a title bar and has its settings restored. The
 * window itself owns the filters and takes everything down in a fixed order.
 */
#include "kxmainwindow.h"

#include "kxaction.h"
#include "kxactionmgr.h"
#include "kxclassfactory.h"
#include "kxpane.h"
#include "kxpanemgr.h"
#include "kxpanetitlebar.h"
#include "kxpluginmgr.h"
#include "kxsavefilter.h"
#include "kxviewportmgr.h"

#include <QDebug>
#include <QDockWidget>

namespace {
bool derivesFrom(const QMetaObject *meta, const QMetaObject *base)
{
    // Works on meta-objects, so a factory can be judged before it has made anything.
    for (; meta; meta = meta->superClass()) {
        if (meta == base)
            return true;
    }
    return false;
}
}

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
    // Settings are saved first, while the panes still exist; they die with m_paneMgr below.
    for (KxPane *pane : m_paneMgr->getPanes())
        pane->saveSettings();
    // Actions may look up panes and filters while they go: they go first.
    delete m_actionMgr;
    m_actionMgr = nullptr;
    // The filters have no parent, so they are deleted by hand. One that is already gone reads as
    // null, and deleting null does nothing.
    for (const QPointer<KxSaveFilter> &filter : qAsConst(m_filters))
        delete filter.data();
    m_filters.clear();
    // Deleted here and not left to the base class, because a dying pane calls the handler from
    // addPaneDock, which needs m_docks alive.
    delete m_paneMgr;
    m_paneMgr = nullptr;
}

void KxMainWindow::addPaneDock(KxPane *pane)
{
    if (!pane || m_docks.contains(pane))
        return;
    const QString className = QString::fromLatin1(pane->metaObject()->className());
    auto *dock = new QDockWidget(pane->getLabel().isEmpty() ? className : pane->getLabel(), this);
    // QMainWindow's saveState and restoreState know a dock by its object name, so it comes from
    // the class name and not from the label.
    dock->setObjectName(className + QStringLiteral("Dock"));
    dock->setTitleBarWidget(new KxPaneTitleBar(pane, dock));
    dock->setWidget(pane);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    m_docks.insert(pane, dock);
    pane->restoreSettings();
    // The pointer is only compared: by now the pane is no KxPane any more.
    connect(pane, &QObject::destroyed, this, [this, pane] { m_docks.remove(pane); });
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

int KxMainWindow::createPluginObjects()
{
    const QList<KxClassFactory *> factories = kxPluginMgr->getClassFactories();
    const QMetaObject *kinds[3] = {&KxPane::staticMetaObject, &KxSaveFilter::staticMetaObject,
                                   &KxAction::staticMetaObject};
    int made = 0;
    // Kinds form the outer loop, so panes are made before filters and filters before actions,
    // whatever order the factories come in. An action can then look up a pane from the same call.
    for (const QMetaObject *kind : kinds) {
        for (KxClassFactory *factory : factories) {
            const QString className = factory->className();
            if (m_created.contains(className) || !derivesFrom(factory->metaObject(), kind))
                continue;
            // Noted before the object is made, so a factory that fails is not tried again, and a
            // later call handles only classes it has not met.
            m_created.insert(className);
            QObject *object = factory->createObject();
            if (!object) {
                qWarning() << "The factory of" << className << "made no object";
                continue;
            }
            // The object itself is checked as well, since the casts below are static and would not
            // notice a wrong type.
            if (!derivesFrom(object->metaObject(), kind)) {
                qWarning() << "The factory of" << className << "made a" << object->metaObject()->className();
                delete object;
                continue;
            }
            if (kind == &KxPane::staticMetaObject) {
                m_paneMgr->addPane(static_cast<KxPane *>(object));
            } else if (kind == &KxSaveFilter::staticMetaObject) {
                // Clears any parent the factory set, which would otherwise delete the filter as
                // well.
                object->setParent(nullptr);
                m_filters.append(static_cast<KxSaveFilter *>(object));
            } else if (!m_actionMgr->addAction(static_cast<KxAction *>(object))) {
                continue;
            }
            ++made;
        }
    }
    return made;
}
