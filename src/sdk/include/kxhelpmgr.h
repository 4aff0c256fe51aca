#ifndef KXHELPMGR_H
#define KXHELPMGR_H

#include "kxglobal.h"

#include <QHash>
#include <QObject>
#include <QPointer>

// Keeps the online help topic of widgets and actions. Without a topic the
// object's name is used.
class KXCORE_EXPORT KxHelpMgr : public QObject
{
    Q_OBJECT
public:
    explicit KxHelpMgr(QObject *parent = nullptr);
    ~KxHelpMgr() override;

    void setOnlineHelp(QObject *object, const QString &topic = QString());
    bool hasOnlineHelp(QObject *object) const;
    QString getOnlineHelp(QObject *object) const;

private:
    QHash<QObject *, QString> m_topics;
};

#endif
