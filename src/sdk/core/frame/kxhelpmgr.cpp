/*
 * Maps objects to help topics and forgets an object when it is destroyed; one registered with an
 * empty topic answers with its objectName.
 */
#include "kxhelpmgr.h"

KxHelpMgr::KxHelpMgr(QObject *parent)
    : QObject(parent)
{
}

KxHelpMgr::~KxHelpMgr() = default;

void KxHelpMgr::setOnlineHelp(QObject *object, const QString &topic)
{
    if (!object)
        return;
    // Connected on the first registration only, so changing a topic adds no second handler.
    if (!m_topics.contains(object)) {
        connect(object, &QObject::destroyed, this, [this](QObject *gone) { m_topics.remove(gone); });
    }
    m_topics.insert(object, topic);
}

bool KxHelpMgr::hasOnlineHelp(QObject *object) const
{
    return object && m_topics.contains(object);
}

QString KxHelpMgr::getOnlineHelp(QObject *object) const
{
    if (!hasOnlineHelp(object))
        return QString();
    const QString topic = m_topics.value(object);
    return topic.isEmpty() ? object->objectName() : topic;
}
