/*
 * Looks keys up by the time they had when inserted, so a key's time must not change while the list
 * holds it.
 */
#include "kxpointkeylist.h"

KxPointKey *KxPointKeyList::find(KxTime t) const
{
    const auto it = m_keys.find(t);
    return it == m_keys.end() ? nullptr : it->second;
}

KxPointKey *KxPointKeyList::first() const
{
    return m_keys.empty() ? nullptr : m_keys.begin()->second;
}

KxPointKey *KxPointKeyList::last() const
{
    return m_keys.empty() ? nullptr : m_keys.rbegin()->second;
}

bool KxPointKeyList::insert(KxPointKey *key)
{
    if (!key)
        return false;
    return m_keys.emplace(key->time, key).second;
}

bool KxPointKeyList::take(KxPointKey *key)
{
    if (!key)
        return false;
    const auto it = m_keys.find(key->time);
    // Compares the pointer too, so another key at the same time is not taken out by mistake.
    if (it == m_keys.end() || it->second != key)
        return false;
    m_keys.erase(it);
    return true;
}

QList<KxPointKey *> KxPointKeyList::toList() const
{
    QList<KxPointKey *> list;
    list.reserve(int(m_keys.size()));
    for (const auto &entry : m_keys)
        list.append(entry.second);
    return list;
}
