#ifndef KXFLOATPROPERTY_H
#define KXFLOATPROPERTY_H

#include "kxproperty.h"

#include <vector>

// A float channel: a static value, or animation keys kept sorted by time.
// Every change is undoable when the undo stack accepts items.
class KXCORE_EXPORT KxFloatProperty : public KxProperty
{
    Q_OBJECT
public:
    struct Key
    {
        KxTime time;
        float value;
    };

    KxFloatProperty(KxBase *owner, const QString &name, const QString &label, float value = 0.0f);
    ~KxFloatProperty() override;

    // The value at the scene's current time.
    float getValue() const;
    // Interpolates linearly between keys; before the first key the first
    // key's value, after the last the last's; without keys the static value.
    float getValue(KxTime t) const;
    // The current value: a key at the scene's time when the property has
    // keys, else the static value.
    void setValue(float value);
    // Sets a key at t (replacing one at that time). A property that cannot be
    // animated takes the value as its static value instead. Values that are
    // not finite are refused with a warning.
    void setValue(float value, KxTime t);
    float getStaticValue() const { return m_static; }
    void setStaticValue(float value);

    float getMin() const { return m_min; }
    float getMax() const { return m_max; }
    void setRange(float min, float max) { m_min = min; m_max = max; }

    int getNumKeys() const { return int(m_keys.size()); }
    KxTime getKeyTime(int index) const { return m_keys[size_t(index)].time; }
    float getKeyValue(int index) const { return m_keys[size_t(index)].value; }
    // Index of the key at exactly t, or -1.
    int findKey(KxTime t) const;
    const std::vector<Key> &keys() const { return m_keys; }
    void removeKey(KxTime t);

    void deleteKeys(const KxTimeRange &range) override;
    bool hasKeys() const override { return !m_keys.empty(); }

Q_SIGNALS:
    // What happened to the key times, for views that keep their own copy;
    // valueChanged() follows each. A new key at `time`:
    void keyAdded(KxTime time);
    // The keys from `first` to `last` (both keys of the track) are about to
    // go; they are still there to be read.
    void keysAboutToBeRemoved(KxTime first, KxTime last);
    // The track was replaced as a whole (undo, redo).
    void keysReset();

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    friend class KxFloatPropertyUndoItem;
    // Raw changes without undo items; used by edits and by undo/redo.
    void putStatic(float value);
    void takeKey(KxTime t);
    // Applies changes sorted by time in one pass; a NaN value removes the
    // key at that time.
    void mergeKeys(const std::vector<Key> &changes);
    // Takes m_last from the track again after a change not at its end.
    void keepLast() { if (!m_keys.empty()) m_last = m_keys.back(); }

    // Records one key change at t for undo: into this property's run in the
    // open hold (a drag re-keys the same frames on every tick), else as an
    // item of its own.
    void pushKeyChange(KxTime t, bool hadBefore, float before, bool hasAfter, float after);
    class KeyRunItem;
    // This property's run in the innermost open hold, or null.
    KeyRunItem *openRun();
    void keepOpenRun(KeyRunItem *run);

    float m_static;
    float m_min = -1e30f;
    float m_max = 1e30f;
    std::vector<Key> m_keys;  // sorted by time, unique times
    // A copy of m_keys.back() while there are keys: recording tests and
    // re-keys the newest key of a thousand tracks a tick, and reading it
    // here spares a cache miss on each track's heap block.
    Key m_last{0, 0.0f};
    // Whether anything ever listened to the key signals and to
    // valueChanged(): a tick keys a thousand properties, and an emit reads
    // the object's private data even when no one listens. Not cleared on
    // disconnecting: asking then what is still connected deadlocks.
    bool m_keysWatched = false;
    bool m_valueWatched = false;
    void emitValueChanged()
    {
        if (m_valueWatched)
            emit valueChanged();
    }
    // openRun() as last found, good while the stack's open epoch stays
    // the same: a drag keys every property on every tick.
    KeyRunItem *m_openRun = nullptr;
    quint64 m_openRunEpoch = 0;
};

#endif
