#include "kxpanemgr.h"
#include "kxpane.h"

KxPaneMgr::KxPaneMgr(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<KxPane *>("KxPane*");
}

KxPaneMgr::~KxPaneMgr()
{
    const QList<KxPane *> panes = m_panes;
    m_panes.clear();
    qDeleteAll(panes);
}

KxPane *KxPaneMgr::findPane(const QString &className) const
{
    for (KxPane *pane : m_panes) {
        if (QLatin1String(pane->metaObject()->className()) == className)
            return pane;
    }
    return nullptr;
}

void KxPaneMgr::addPane(KxPane *pane)
{
    if (!pane || m_panes.contains(pane))
        return;
    m_panes.append(pane);
    // A pane may end up inside a dock that deletes it; forget it then.
    // The pointer is only compared: by now the pane is no KxPane any more.
    connect(pane, &QObject::destroyed, this, [this, pane] { m_panes.removeAll(pane); });
    emit paneAdded(pane);
}
