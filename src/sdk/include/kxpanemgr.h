#ifndef KXPANEMGR_H
#define KXPANEMGR_H

#include "kxglobal.h"

#include <QList>
#include <QObject>

class KxPane;

// Creates the panes of the registered plug-ins and finds them by class name.
class KXCORE_EXPORT KxPaneMgr : public QObject
{
    Q_OBJECT
public:
    explicit KxPaneMgr(QObject *parent = nullptr);
    ~KxPaneMgr() override;

    // The pane whose class (meta-object class name) is className, or null.
    KxPane *findPane(const QString &className) const;
    QList<KxPane *> getPanes() const { return m_panes; }
    // Takes ownership.
    void addPane(KxPane *pane);

Q_SIGNALS:
    void paneAdded(KxPane *pane);

private:
    QList<KxPane *> m_panes;
};

#endif
