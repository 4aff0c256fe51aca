#include "kxfloatproperty.h"
#include "kxscene.h"
#include "kxundoitem.h"
#include "kxundostack.h"

#include <QMetaMethod>
#include <QPointer>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

// Function objects, so that the searches inline their comparison.
const struct
{
    bool operator()(const KxFloatProperty::Key &key, KxTime t) const { return key.time < t; }
} keyBefore;

const struct
{
    bool operator()(KxTime t, const KxFloatProperty::Key &key) const { return t < key.time; }
} timeBefore;

// The first key at or after t. Recording keys the newest frame again and
// again, so the end of the track is looked at first.
template <typename Keys>
auto keyAtOrAfter(Keys &keys, KxTime t) -> decltype(keys.begin())
{
    if (keys.empty() || keys.back().time < t)
        return keys.end();
    if (keys.back().time == t)
        return keys.end() - 1;
    return std::lower_bound(keys.begin(), keys.end(), t, keyBefore);
}

// Rough cost of one heap block beyond its payload.
const int kAllocOverhead = 16;

}

// Base of the property's undo items. A property that is gone by the time a
// step is replayed (its node was deleted) makes its items do nothing.
class KxFloatPropertyUndoItem : public KxUndoItem
{
public:
    explicit KxFloatPropertyUndoItem(KxFloatProperty *property) : m_property(property) {}

    QString caption() const override
    {
        if (m_property)
            return QStringLiteral("Change %1").arg(m_property->getLabel());
        return KxUndoItem::caption();
    }
    KxFloatProperty *property() const { return m_property; }

protected:
    static void putStatic(KxFloatProperty *p, float v) { p->putStatic(v); }
    static void mergeKeys(KxFloatProperty *p, const std::vector<KxFloatProperty::Key> &changes)
    {
        p->mergeKeys(changes);
    }

    QPointer<KxFloatProperty> m_property;
};

namespace {

class StaticValueItem : public KxFloatPropertyUndoItem
{
public:
    StaticValueItem(KxFloatProperty *p, float before, float after)
        : KxFloatPropertyUndoItem(p), m_before(before), m_after(after) {}
    void undo() override { if (m_property) putStatic(m_property, m_before); }
    void redo() override { if (m_property) putStatic(m_property, m_after); }
    int size() const override { return int(sizeof(*this)) + kAllocOverhead; }

private:
    float m_before;
    float m_after;
};

}

// The key changes of one property: a single edit, or the whole run that an
// open hold collects (a recorded drag keys every frame of every channel, and
// re-keys a frame on every tick). Per time touched it keeps the key the run
// ends with, and apart from that the key that was there before, so a fresh
// recording costs 8 bytes a key.
class KxFloatProperty::KeyRunItem final : public KxFloatPropertyUndoItem
{
public:
    typedef KxFloatProperty::Key Key;

    explicit KeyRunItem(KxFloatProperty *p) : KxFloatPropertyUndoItem(p) {}

    // A change at t from (hadBefore, before) to (hasAfter, after). Only the
    // first change at a time tells what was there before the run.
    void record(KxTime t, bool hadBefore, float before, bool hasAfter, float after)
    {
        const float value = hasAfter ? after : std::nanf("");
        // Recording moves forward in time: the common case is the last entry
        // or a new one behind it, told apart without reading the block.
        if (m_after.empty() || t > m_lastAfter) {
            insertGrowing(m_after, m_after.end(), Key{t, value});
            m_lastAfter = t;
        } else if (t == m_lastAfter) {
            m_after.back().value = value;
            return;
        } else {
            const auto it = std::lower_bound(m_after.begin(), m_after.end(), t, keyBefore);
            if (it->time == t) {
                it->value = value;
                return;
            }
            insertGrowing(m_after, it, Key{t, value});
        }
        if (hadBefore)
            insertGrowing(m_before, std::lower_bound(m_before.begin(), m_before.end(), t, keyBefore),
                          Key{t, before});
    }

    void undo() override
    {
        if (!m_property)
            return;
        std::vector<Key> changes;
        changes.reserve(m_after.size());
        auto before = m_before.cbegin();
        for (const Key &key : m_after) {
            while (before != m_before.cend() && before->time < key.time)
                ++before;
            const bool had = before != m_before.cend() && before->time == key.time;
            changes.push_back(Key{key.time, had ? before->value : std::nanf("")});
        }
        mergeKeys(m_property, changes);
    }
    void redo() override
    {
        if (m_property)
            mergeKeys(m_property, m_after);
    }
    int size() const override
    {
        return int(sizeof(*this)) + kAllocOverhead + blockSize(m_after) + blockSize(m_before);
    }

private:
    static int blockSize(const std::vector<Key> &keys)
    {
        return keys.capacity() ? int(keys.capacity() * sizeof(Key)) + kAllocOverhead : 0;
    }
    // Grows by a quarter instead of doubling: a long run's spare room is
    // history memory too.
    static void insertGrowing(std::vector<Key> &keys, std::vector<Key>::iterator at, const Key &key)
    {
        if (keys.size() == keys.capacity()) {
            const auto offset = at - keys.begin();
            keys.reserve(keys.capacity() + keys.capacity() / 4 + 1);
            at = keys.begin() + offset;
        }
        keys.insert(at, key);
    }

    std::vector<Key> m_after;   // sorted by time; NaN: no key after the run
    std::vector<Key> m_before;  // sorted by time: keys the run replaced or removed
    KxTime m_lastAfter = 0;     // m_after.back().time while m_after has entries
};

KxFloatProperty::KxFloatProperty(KxBase *owner, const QString &name, const QString &label, float value)
    : KxProperty(owner, name, label), m_static(value)
{
}

KxFloatProperty::~KxFloatProperty() = default;

float KxFloatProperty::getValue() const
{
    return getValue(kxScene->getTime());
}

float KxFloatProperty::getValue(KxTime t) const
{
    if (m_keys.empty())
        return m_static;
    const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), t, keyBefore);
    if (it == m_keys.begin())
        return it->value;
    if (it == m_keys.end())
        return m_keys.back().value;
    if (it->time == t)
        return it->value;
    const Key &a = *(it - 1);
    const Key &b = *it;
    // In 64 bits: keys far apart overflow an int difference.
    const double f = double(qint64(t) - a.time) / double(qint64(b.time) - a.time);
    return float(double(a.value) + (double(b.value) - double(a.value)) * f);
}

void KxFloatProperty::setValue(float value)
{
    if (hasKeys() && canAnimate())
        setValue(value, kxScene->getTime());
    else
        setStaticValue(value);
}

void KxFloatProperty::setValue(float value, KxTime t)
{
    if (!std::isfinite(value)) {
        qWarning("KxFloatProperty::setValue(): refusing a value that is not finite for \"%s\"",
                 qPrintable(getName()));
        return;
    }
    if (!canAnimate()) {
        setStaticValue(value);
        return;
    }
    if (m_keys.empty() || t > m_last.time) {
        // Recording appends behind the newest key.
        if (kxUndoStack->canPushItems())
            pushKeyChange(t, false, 0.0f, true, value);
        m_last = Key{t, value};
        m_keys.push_back(m_last);
        if (m_keysWatched)
            emit keyAdded(t);
    } else if (t == m_last.time) {
        if (m_last.value == value)
            return;
        if (kxUndoStack->canPushItems())
            pushKeyChange(t, true, m_last.value, true, value);
        m_last.value = value;
        m_keys.back().value = value;
    } else {
        const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), t, keyBefore);
        const bool had = it->time == t;
        if (had && it->value == value)
            return;
        if (kxUndoStack->canPushItems())
            pushKeyChange(t, had, had ? it->value : 0.0f, true, value);
        // An existing key takes the new value in place.
        if (had) {
            it->value = value;
        } else {
            m_keys.insert(it, Key{t, value});
            if (m_keysWatched)
                emit keyAdded(t);
        }
    }
    emitValueChanged();
    kxScene->noteValuesChanged();
}

void KxFloatProperty::setStaticValue(float value)
{
    if (!std::isfinite(value)) {
        qWarning("KxFloatProperty::setStaticValue(): refusing a value that is not finite for \"%s\"",
                 qPrintable(getName()));
        return;
    }
    if (value == m_static)
        return;
    if (kxUndoStack->canPushItems()) {
        kxUndoStack->push(new StaticValueItem(this, m_static, value), this);
        keepOpenRun(nullptr);
    }
    putStatic(value);
}

int KxFloatProperty::findKey(KxTime t) const
{
    const auto it = keyAtOrAfter(m_keys, t);
    if (it == m_keys.end() || it->time != t)
        return -1;
    return int(it - m_keys.begin());
}

void KxFloatProperty::removeKey(KxTime t)
{
    const int index = findKey(t);
    if (index < 0)
        return;
    if (kxUndoStack->canPushItems())
        pushKeyChange(t, true, m_keys[size_t(index)].value, false, 0.0f);
    takeKey(t);
}

void KxFloatProperty::deleteKeys(const KxTimeRange &range)
{
    // Recording clears the frames after the newest key: nothing to search.
    if (range.start > range.end || m_keys.empty() || m_last.time < range.start
        || m_keys.front().time > range.end)
        return;
    const auto first = std::lower_bound(m_keys.begin(), m_keys.end(), range.start, keyBefore);
    const auto last = std::upper_bound(first, m_keys.end(), range.end, timeBefore);
    if (first == last)
        return;
    if (kxUndoStack->canPushItems()) {
        KeyRunItem *run = openRun();
        const bool extend = run != nullptr;
        if (!extend)
            run = new KeyRunItem(this);
        for (auto it = first; it != last; ++it)
            run->record(it->time, true, it->value, false, 0.0f);
        if (!extend) {
            kxUndoStack->push(run, this);
            keepOpenRun(run);
        }
    }
    if (m_keysWatched)
        emit keysAboutToBeRemoved(first->time, (last - 1)->time);
    m_keys.erase(first, last);
    keepLast();
    emitValueChanged();
    kxScene->noteValuesChanged();
}

void KxFloatProperty::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&KxFloatProperty::keyAdded)
        || signal == QMetaMethod::fromSignal(&KxFloatProperty::keysAboutToBeRemoved)
        || signal == QMetaMethod::fromSignal(&KxFloatProperty::keysReset))
        m_keysWatched = true;
    if (signal == QMetaMethod::fromSignal(&KxProperty::valueChanged))
        m_valueWatched = true;
    KxProperty::connectNotify(signal);
}

KxFloatProperty::KeyRunItem *KxFloatProperty::openRun()
{
    if (m_openRunEpoch == kxUndoStack->openEpoch())
        return m_openRun;
    // The run is only this property's while the hold that collects it is
    // open; the stack keeps that lookup.
    KxUndoItem *item = kxUndoStack->openItem(this);
    KeyRunItem *run = nullptr;
    if (item && typeid(*item) == typeid(KeyRunItem) && static_cast<KeyRunItem *>(item)->property() == this)
        run = static_cast<KeyRunItem *>(item);
    keepOpenRun(run);
    return run;
}

void KxFloatProperty::keepOpenRun(KeyRunItem *run)
{
    m_openRun = run;
    m_openRunEpoch = kxUndoStack->openEpoch();
}

void KxFloatProperty::pushKeyChange(KxTime t, bool hadBefore, float before, bool hasAfter, float after)
{
    KeyRunItem *run = openRun();
    if (run) {
        run->record(t, hadBefore, before, hasAfter, after);
        return;
    }
    run = new KeyRunItem(this);
    run->record(t, hadBefore, before, hasAfter, after);
    kxUndoStack->push(run, this);
    // Outside a hold the item is a step of its own, never extended.
    keepOpenRun(kxUndoStack->isHolding() ? run : nullptr);
}

void KxFloatProperty::putStatic(float value)
{
    m_static = value;
    emitValueChanged();
    kxScene->noteValuesChanged();
}

void KxFloatProperty::takeKey(KxTime t)
{
    const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), t, keyBefore);
    if (it == m_keys.end() || it->time != t)
        return;
    if (m_keysWatched)
        emit keysAboutToBeRemoved(t, t);
    m_keys.erase(it);
    keepLast();
    emitValueChanged();
    kxScene->noteValuesChanged();
}

void KxFloatProperty::mergeKeys(const std::vector<Key> &changes)
{
    if (changes.empty())
        return;
    // One pass over both sorted lists: a replayed drag touches thousands of
    // keys of a property.
    std::vector<Key> merged;
    merged.reserve(m_keys.size() + changes.size());
    auto key = m_keys.cbegin();
    for (const Key &change : changes) {
        while (key != m_keys.cend() && key->time < change.time)
            merged.push_back(*key++);
        if (key != m_keys.cend() && key->time == change.time)
            ++key;
        if (!std::isnan(change.value))
            merged.push_back(change);
    }
    merged.insert(merged.end(), key, m_keys.cend());
    m_keys.swap(merged);
    keepLast();
    if (m_keysWatched)
        emit keysReset();
    emitValueChanged();
    kxScene->noteValuesChanged();
}
