/*
 * Keeps and paints the sorted times at which the selected node's float properties have keys.
 * m_times holds each time once and m_counts, index for index, the number of watched properties
 * keying it, so a mark goes only when its last key goes. Single additions and removals patch both
 * arrays through signals; larger changes just set m_stale, and gather() rebuilds everything at the
 * next paint or query. Code that reads m_times for an answer must therefore call gather() first,
 * while the patching slots return early when stale.
 */
#include "kxkeymarks.h"

#include "kxbone.h"
#include "kxfloatproperty.h"
#include "kxmorph.h"
#include "kxobject.h"
#include "kxscene.h"
#include "kxscrubberscale.h"
#include "kxskeleton.h"
#include "kxundostack.h"

#include <QPainter>
#include <QPainterPath>
#include <QSlider>

#include <algorithm>

namespace {
const int MarkHeight = 7;

// Appends the node's own float properties and the value channels of the morphs on its object;
// other kinds of property and modifier are passed over. The order is stable for an unchanged node,
// which gather() uses to compare lists.
void addFloatProperties(KxNode *node, QList<KxFloatProperty *> *list)
{
    for (int i = 0; i < node->getNumProperties(); ++i) {
        if (auto *property = qobject_cast<KxFloatProperty *>(node->getProperty(i)))
            list->append(property);
    }
    if (KxObject *object = node->getObject()) {
        for (int i = 0; i < object->getNumModifiers(); ++i) {
            if (auto *morph = qobject_cast<KxMorph *>(object->getModifier(i)))
                list->append(morph->getValueChannel());
        }
    }
}
}

KxKeyMarks::KxKeyMarks(QSlider *scrubber, QWidget *parent)
    : QWidget(parent), m_scrubber(scrubber)
{
    setObjectName(QStringLiteral("KeyMarks"));
    setToolTip(tr("Keys of the selected node"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(kxScene, &KxScene::primarySelectionChanged, this, &KxKeyMarks::setNode);
    // Lets go of a removed node even if the selection does not change with it.
    connect(kxScene, &KxScene::nodeRemoved, this, [this](KxNode *node) {
        if (node == m_node)
            setNode(nullptr);
    });
    // These two only repaint. They move the marks along the scale but leave m_stale alone, so no
    // keys are read again.
    connect(kxScene, &KxScene::rangesChanged, this, qOverload<>(&QWidget::update));
    connect(kxScene, &KxScene::sceneUpdated, this, qOverload<>(&QWidget::update));
    // Undo and redo put keys back without a word to the scene. (Not on every
    // change of the history: a recording pushes a control key item a tick.)
    connect(kxUndoStack, &KxUndoStack::replayed, this, &KxKeyMarks::keysChanged);
    setNode(kxScene->getPrimarySelection());
}

KxKeyMarks::~KxKeyMarks() = default;

// For a figure this covers the node itself and all its bones; a null node gives an empty list,
// which clears the strip.
QList<KxFloatProperty *> KxKeyMarks::animatedProperties(KxNode *node)
{
    QList<KxFloatProperty *> list;
    if (!node)
        return list;
    addFloatProperties(node, &list);
    if (auto *figure = qobject_cast<KxSkeleton *>(node)) {
        for (KxBone *bone : figure->getAllBones())
            addFloatProperties(bone, &list);
    }
    return list;
}

void KxKeyMarks::setNode(KxNode *node)
{
    m_node = node;
    watch(animatedProperties(node));
    keysChanged();
}

void KxKeyMarks::watch(const QList<KxFloatProperty *> &properties)
{
    // The old connections have to go first: a property in both the old and the new list would
    // otherwise report each key twice and its counts would grow by two.
    for (const QMetaObject::Connection &connection : qAsConst(m_watches))
        disconnect(connection);
    m_watches.clear();
    m_watched.clear();
    m_watched.reserve(properties.size());
    for (KxFloatProperty *property : properties) {
        m_watched.append(property);
        m_watches << connect(property, &KxFloatProperty::keyAdded, this, &KxKeyMarks::keyAdded);
        // The signal carries only the time range, so the lambda adds the property whose keys must
        // be looked up. It has to come before the removal, since the slot reads the keys that are
        // about to go.
        m_watches << connect(property, &KxFloatProperty::keysAboutToBeRemoved, this,
                             [this, property](KxTime first, KxTime last) {
                                 keysAboutToBeRemoved(property, first, last);
                             });
        m_watches << connect(property, &KxFloatProperty::keysReset, this, &KxKeyMarks::keysChanged);
        // Its keys go with it, unannounced.
        m_watches << connect(property, &QObject::destroyed, this, &KxKeyMarks::keysChanged);
    }
}

void KxKeyMarks::keyAdded(KxTime time)
{
    // The coming gather() reads this key from its property anyway; counting it here as well would
    // be wasted.
    if (m_stale)
        return;
    // Recording appends behind the newest time, or keys it for the next
    // property: the end is looked at first.
    if (!m_times.isEmpty() && m_times.constLast() == time) {
        // The time already has its mark, so only the count changes and no repaint is needed. The
        // counts hold only if a property announces each of its times once.
        ++m_counts.last();
        return;
    }
    if (m_times.isEmpty() || m_times.constLast() < time) {
        m_times.append(time);
        m_counts.append(1);
    } else {
        // The first time not before the new one, which exists because the last time is later. With
        // 0, 10, 20 and a key at 15 this is index 2, giving 0, 10, 15, 20.
        const int i = int(std::lower_bound(m_times.cbegin(), m_times.cend(), time) - m_times.cbegin());
        if (m_times.at(i) == time) {
            ++m_counts[i];
            return;
        }
        m_times.insert(i, time);
        m_counts.insert(i, 1);
    }
    update();
}

// Takes one property's keys in first..last, both ends included, out of the counts and closes the
// gaps in place. Example: times 0, 10, 20, 30 with counts 2, 1, 2, 1 lose keys 10 and 20. Time 10
// drops to 0 and is skipped, 20 drops to 1 and moves down, 30 follows, leaving 0, 20, 30 with
// counts 2, 1, 1.
void KxKeyMarks::keysAboutToBeRemoved(const KxFloatProperty *property, KxTime first, KxTime last)
{
    if (m_stale)
        return;
    const auto keyBefore = [](const KxFloatProperty::Key &k, KxTime t) { return k.time < t; };
    const std::vector<KxFloatProperty::Key> &keys = property->keys();
    auto key = std::lower_bound(keys.cbegin(), keys.cend(), first, keyBefore);
    const auto end = std::upper_bound(key, keys.cend(), last,
                                      [](KxTime t, const KxFloatProperty::Key &k) { return t < k.time; });
    // Both are sorted: one walk over the keys going and the marks from
    // `first` on, times no longer keyed closing up behind.
    int i = int(std::lower_bound(m_times.cbegin(), m_times.cend(), first) - m_times.cbegin());
    // i reads and kept writes; kept never passes i, so nothing unread is overwritten.
    int kept = i;
    const auto keep = [&]() {
        if (kept != i) {
            m_times[kept] = m_times.at(i);
            m_counts[kept] = m_counts.at(i);
        }
        ++kept;
        ++i;
    };
    for (; key != end; ++key) {
        // Marks between two going keys belong to other properties and stay.
        while (i < m_times.size() && m_times.at(i) < key->time)
            keep();
        if (i == m_times.size() || m_times.at(i) != key->time) {
            // The arrays may be half closed up at this point, which does no harm because a stale
            // state makes gather() replace both.
            keysChanged();  // a key the marks never saw: gather them again
            return;
        }
        // Skipping without keep() leaves kept behind i, and that gap is what removes the time.
        if (--m_counts[i] == 0)
            ++i;
        else
            keep();
    }
    if (kept == i)
        return;  // every time is still keyed by another property
    while (i < m_times.size())
        keep();
    m_times.resize(kept);
    m_counts.resize(kept);
    update();
}

void KxKeyMarks::keysChanged()
{
    // Only a flag and a repaint request, so a burst of changes costs one gathering. It also
    // touches no property, which matters when called from destroyed().
    m_stale = true;
    update();
}

void KxKeyMarks::gather() const
{
    if (!m_stale)
        return;
    m_stale = false;
    ++m_gathers;
    // Bones may have come or gone since the node was chosen.
    const QList<KxFloatProperty *> properties = animatedProperties(m_node);
    // Compared in order. A destroyed property reads as null in m_watched and so differs even from
    // a new one at the same address.
    bool same = properties.size() == m_watched.size();
    for (int i = 0; same && i < properties.size(); ++i)
        same = m_watched.at(i) == properties.at(i);
    if (!same)
        const_cast<KxKeyMarks *>(this)->watch(properties);
    // Each property's keys are sorted and unique: merging them one by one
    // keeps the union short, as most properties key the same frames.
    std::vector<KxTime> all, merged;
    std::vector<int> counts, mergedCounts;
    for (const QPointer<KxFloatProperty> &property : qAsConst(m_watched)) {
        if (!property || !property->hasKeys())
            continue;
        merged.clear();
        mergedCounts.clear();
        const std::vector<KxFloatProperty::Key> &keys = property->keys();
        size_t a = 0;
        auto key = keys.cbegin();
        // One merge step per time. Times 0, 10 with counts 1, 1 and keys at 10, 20 become 0, 10,
        // 20 with counts 1, 2, 1.
        while (a < all.size() || key != keys.cend()) {
            if (key == keys.cend() || (a < all.size() && all[a] < key->time)) {
                merged.push_back(all[a]);
                mergedCounts.push_back(counts[a++]);
            } else if (a < all.size() && all[a] == key->time) {
                merged.push_back(all[a]);
                mergedCounts.push_back(counts[a++] + 1);
                ++key;
            } else {
                merged.push_back(key->time);
                mergedCounts.push_back(1);
                ++key;
            }
        }
        // The union so far moves to all; the old buffers are reused for the next property.
        all.swap(merged);
        counts.swap(mergedCounts);
    }
    m_times = QVector<KxTime>(all.begin(), all.end());
    m_counts = QVector<int>(counts.begin(), counts.end());
}

QVector<KxTime> KxKeyMarks::keyTimes() const
{
    gather();
    return m_times;
}

bool KxKeyMarks::previousKey(KxTime t, KxTime *key) const
{
    gather();
    // The first time not before t, so the one ahead of it is strictly earlier. With 0, 10, 20 and
    // t = 10 the result is 0; with t = 0 there is none and *key stays untouched.
    const auto it = std::lower_bound(m_times.cbegin(), m_times.cend(), t);
    if (it == m_times.cbegin())
        return false;
    *key = *(it - 1);
    return true;
}

bool KxKeyMarks::nextKey(KxTime t, KxTime *key) const
{
    gather();
    // The first time after t, so standing on a key moves on: with 0, 10, 20 and t = 10 the result
    // is 20.
    const auto it = std::upper_bound(m_times.cbegin(), m_times.cend(), t);
    if (it == m_times.cend())
        return false;
    *key = *it;
    return true;
}

QSize KxKeyMarks::sizeHint() const
{
    // The diamonds reach from y = 1 to y = 8, which leaves a pixel above and below for the
    // outline.
    return QSize(100, MarkHeight + 2);
}

void KxKeyMarks::paintEvent(QPaintEvent *)
{
    gather();
    if (m_times.isEmpty() || !m_scrubber)
        return;
    const KxScrubberScale scale(m_scrubber, this);
    // The exact frame length: a rounded step would drift off the frames.
    const double step = qMax(1.0, kxScene->getFrameTime() * KxTicksPerSecond);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 80, 10), 1.0));
    p.setBrush(QColor(255, 196, 48));
    const double half = MarkHeight * 0.5;
    double lastX = -1e9;
    for (const KxTime t : qAsConst(m_times)) {
        const double x = scale.xOfFrame(double(t) / step);
        if (x < scale.left() || x > scale.right())
            continue;
        // Measured from the last mark drawn, not the last key: of x = 5.0, 5.4 and 6.1 the first
        // and third are drawn.
        if (x - lastX < 1.0)
            continue;  // keys closer than a pixel share their mark
        lastX = x;
        QPainterPath diamond;
        diamond.moveTo(x, 1.0);
        diamond.lineTo(x + half, 1.0 + half);
        diamond.lineTo(x, 1.0 + 2 * half);
        diamond.lineTo(x - half, 1.0 + half);
        diamond.closeSubpath();
        p.drawPath(diamond);
    }
}
