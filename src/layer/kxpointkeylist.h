#ifndef KXPOINTKEYLIST_H
#define KXPOINTKEYLIST_H

#include "kxpointkey.h"

#include <QList>

#include <map>

// The key track of a control point: keys ordered by time, at most one key per
// time. Lookup, insertion and removal are O(log n) so that keying stays cheap
// however long a recording grows. The list does not own its keys; the control
// point deletes every key it removes.
class KxPointKeyList
{
public:
    typedef std::map<KxTime, KxPointKey *>::const_iterator const_iterator;

    bool isEmpty() const { return m_keys.empty(); }
    int count() const { return int(m_keys.size()); }

    // The key at exactly t, or null.
    KxPointKey *find(KxTime t) const;
    KxPointKey *first() const;
    KxPointKey *last() const;

    // Adds the key unless the list already holds one at its time.
    bool insert(KxPointKey *key);
    // Takes the key out of the list; false when the list does not hold it.
    bool take(KxPointKey *key);

    const_iterator begin() const { return m_keys.begin(); }
    const_iterator end() const { return m_keys.end(); }
    // First key at or after t, and first key after t.
    const_iterator lowerBound(KxTime t) const { return m_keys.lower_bound(t); }
    const_iterator upperBound(KxTime t) const { return m_keys.upper_bound(t); }

    // The keys in ascending time order.
    QList<KxPointKey *> toList() const;

private:
    std::map<KxTime, KxPointKey *> m_keys;
};

#endif
