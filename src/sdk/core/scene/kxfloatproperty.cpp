#include "kxfloatproperty.h"
#include "kxscene.h"
#include "kxundoitem.h"
#include "kxundostack.h"

#include <QPointer>
#include <QtDebug>

#include <algorithm>
#include <cmath>

namespace {

bool keyBefore(const KxFloatProperty::Key &key, KxTime t)
{
    return key.time < t;
}

bool timeBefore(KxTime t, const KxFloatProperty::Key &key)
{
    return t < key.time;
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

protected:
    static void putStatic(KxFloatProperty *p, float v) { p->putStatic(v); }
    static void putKey(KxFloatProperty *p, KxTime t, float v) { p->putKey(t, v); }
    static void takeKey(KxFloatProperty *p, KxTime t) { p->takeKey(t); }
    static void putKeys(KxFloatProperty *p, const std::vector<KxFloatProperty::Key> &keys) { p->putKeys(keys); }
    static void takeKeys(KxFloatProperty *p, const KxTimeRange &r) { p->takeKeys(r); }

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

// One key set, replaced or removed. Kept small: a recorded drag makes
// millions of these.
class KeyItem : public KxFloatPropertyUndoItem
{
public:
    KeyItem(KxFloatProperty *p, KxTime t, bool hadBefore, float before, bool hasAfter, float after)
        : KxFloatPropertyUndoItem(p), m_time(t), m_before(before), m_after(after),
          m_hadBefore(hadBefore), m_hasAfter(hasAfter) {}
    void undo() override { apply(m_hadBefore, m_before); }
    void redo() override { apply(m_hasAfter, m_after); }
    int size() const override { return int(sizeof(*this)) + kAllocOverhead; }

    KxTime time() const { return m_time; }
    void setAfter(bool present, float v)
    {
        m_hasAfter = present;
        m_after = v;
    }

private:
    void apply(bool present, float v)
    {
        if (!m_property)
            return;
        if (present)
            putKey(m_property, m_time, v);
        else
            takeKey(m_property, m_time);
    }

    KxTime m_time;
    float m_before;
    float m_after;
    bool m_hadBefore;
    bool m_hasAfter;
};

class KeysDeletedItem : public KxFloatPropertyUndoItem
{
public:
    KeysDeletedItem(KxFloatProperty *p, const KxTimeRange &range, std::vector<KxFloatProperty::Key> keys)
        : KxFloatPropertyUndoItem(p), m_range(range), m_keys(std::move(keys)) {}
    void undo() override { if (m_property) putKeys(m_property, m_keys); }
    void redo() override { if (m_property) takeKeys(m_property, m_range); }
    int size() const override
    {
        return int(sizeof(*this)) + 2 * kAllocOverhead + int(m_keys.capacity() * sizeof(KxFloatProperty::Key));
    }

private:
    KxTimeRange m_range;
    std::vector<KxFloatProperty::Key> m_keys;
};

}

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
    const int index = findKey(t);
    if (index >= 0 && m_keys[size_t(index)].value == value)
        return;
    if (kxUndoStack->canPushItems()) {
        const bool had = index >= 0;
        pushKeyChange(t, had, had ? m_keys[size_t(index)].value : 0.0f, true, value);
    }
    putKey(t, value);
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
    if (kxUndoStack->canPushItems())
        pushItem(new StaticValueItem(this, m_static, value));
    putStatic(value);
}

int KxFloatProperty::findKey(KxTime t) const
{
    if (m_keys.empty() || t > m_keys.back().time)
        return -1;
    const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), t, keyBefore);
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
    if (range.start > range.end)
        return;
    const auto first = std::lower_bound(m_keys.begin(), m_keys.end(), range.start, keyBefore);
    const auto last = std::upper_bound(first, m_keys.end(), range.end, timeBefore);
    if (first == last)
        return;
    if (kxUndoStack->canPushItems()) {
        // A single key is the common case while recording over a frame:
        // keep it in the small item that later changes can fold into.
        if (last - first == 1)
            pushKeyChange(first->time, true, first->value, false, 0.0f);
        else
            pushItem(new KeysDeletedItem(this, range, std::vector<Key>(first, last)));
    }
    m_keys.erase(first, last);
    emit valueChanged();
}

void KxFloatProperty::pushKeyChange(KxTime t, bool hadBefore, float before, bool hasAfter, float after)
{
    const quint32 hold = kxUndoStack->holdSerial();
    if (m_lastKeyItem && hold != 0 && hold == m_lastKeyHold) {
        auto *item = static_cast<KeyItem *>(m_lastKeyItem);
        if (item->time() == t) {
            item->setAfter(hasAfter, after);
            return;
        }
    }
    auto *item = new KeyItem(this, t, hadBefore, before, hasAfter, after);
    kxUndoStack->push(item);
    m_lastKeyItem = item;
    m_lastKeyHold = hold;
}

void KxFloatProperty::pushItem(KxUndoItem *item)
{
    m_lastKeyItem = nullptr;
    kxUndoStack->push(item);
}

void KxFloatProperty::putStatic(float value)
{
    m_static = value;
    emit valueChanged();
}

void KxFloatProperty::putKey(KxTime t, float value)
{
    // Loading and recording add keys at the end: no search for those.
    if (m_keys.empty() || t > m_keys.back().time) {
        m_keys.push_back(Key{t, value});
        emit valueChanged();
        return;
    }
    const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), t, keyBefore);
    if (it != m_keys.end() && it->time == t)
        it->value = value;
    else
        m_keys.insert(it, Key{t, value});
    emit valueChanged();
}

void KxFloatProperty::takeKey(KxTime t)
{
    const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), t, keyBefore);
    if (it == m_keys.end() || it->time != t)
        return;
    m_keys.erase(it);
    emit valueChanged();
}

void KxFloatProperty::putKeys(const std::vector<Key> &keys)
{
    for (const Key &key : keys) {
        const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key.time, keyBefore);
        if (it != m_keys.end() && it->time == key.time)
            it->value = key.value;
        else
            m_keys.insert(it, key);
    }
    emit valueChanged();
}

void KxFloatProperty::takeKeys(const KxTimeRange &range)
{
    const auto first = std::lower_bound(m_keys.begin(), m_keys.end(), range.start, keyBefore);
    const auto last = std::upper_bound(first, m_keys.end(), range.end, timeBefore);
    if (first == last)
        return;
    m_keys.erase(first, last);
    emit valueChanged();
}
