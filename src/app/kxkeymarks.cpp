#include "kxkeymarks.h"

#include "kxbone.h"
#include "kxfloatproperty.h"
#include "kxmorph.h"
#include "kxobject.h"
#include "kxscene.h"
#include "kxskeleton.h"
#include "kxundostack.h"

#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <iterator>

namespace {
const int MarkHeight = 7;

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
    connect(kxScene, &KxScene::nodeRemoved, this, [this](KxNode *node) {
        if (node == m_node)
            setNode(nullptr);
    });
    connect(kxScene, &KxScene::rangesChanged, this, qOverload<>(&QWidget::update));
    connect(kxScene, &KxScene::sceneUpdated, this, qOverload<>(&QWidget::update));
    // Undo and redo put keys back without a word to the scene. (Not on every
    // change of the history: a recording pushes a control key item a tick.)
    connect(kxUndoStack, &KxUndoStack::replayed, this, &KxKeyMarks::keysChanged);
    setNode(kxScene->getPrimarySelection());
}

KxKeyMarks::~KxKeyMarks() = default;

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
    for (const QMetaObject::Connection &connection : qAsConst(m_watches))
        disconnect(connection);
    m_watches.clear();
    m_watched.clear();
    m_watched.reserve(size_t(properties.size()));
    for (KxFloatProperty *property : properties) {
        const int index = int(m_watched.size());
        m_watched.push_back(Watch{property, 0, 0});
        m_watches << connect(property, &KxProperty::valueChanged, this, [this, index]() { propertyChanged(index); });
    }
}

void KxKeyMarks::propertyChanged(int index)
{
    if (m_stale)
        return;
    Watch &watch = m_watched[size_t(index)];
    const KxFloatProperty *property = watch.property;
    if (!property)
        return;
    const int count = property->getNumKeys();
    const KxTime last = count > 0 ? property->getKeyTime(count - 1) : 0;
    if (count == watch.count && (count == 0 || last == watch.last))
        return;  // a key took a new value, or the static value changed
    // Recording appends one key behind the last: only that time can be new.
    if (count != watch.count + 1 || (watch.count > 0 && !(last > watch.last))) {
        keysChanged();
        return;
    }
    watch.count = count;
    watch.last = last;
    if (!m_times.isEmpty() && m_times.constLast() == last)
        return;
    if (m_times.isEmpty() || m_times.constLast() < last) {
        m_times.append(last);
    } else {
        const auto it = std::lower_bound(m_times.begin(), m_times.end(), last);
        if (*it == last)
            return;
        m_times.insert(it, last);
    }
    update();
}

void KxKeyMarks::keysChanged()
{
    m_stale = true;
    update();
}

void KxKeyMarks::gather() const
{
    if (!m_stale)
        return;
    m_stale = false;
    m_times.clear();
    // Bones may have come or gone since the node was chosen.
    const QList<KxFloatProperty *> properties = animatedProperties(m_node);
    bool same = properties.size() == int(m_watched.size());
    for (int i = 0; same && i < properties.size(); ++i)
        same = m_watched[size_t(i)].property == properties.at(i);
    if (!same)
        const_cast<KxKeyMarks *>(this)->watch(properties);
    // Each property's keys are sorted and unique: merging them one by one
    // keeps the union short, as most properties key the same frames.
    std::vector<KxTime> all, merged, own;
    for (Watch &watch : m_watched) {
        const KxFloatProperty *property = watch.property;
        if (!property)
            continue;
        watch.count = property->getNumKeys();
        watch.last = watch.count > 0 ? property->getKeyTime(watch.count - 1) : 0;
        if (!property->hasKeys())
            continue;
        own.clear();
        for (const KxFloatProperty::Key &key : property->keys())
            own.push_back(key.time);
        merged.clear();
        std::set_union(all.begin(), all.end(), own.begin(), own.end(), std::back_inserter(merged));
        all.swap(merged);
    }
    m_times = QVector<KxTime>(all.begin(), all.end());
}

QVector<KxTime> KxKeyMarks::keyTimes() const
{
    gather();
    return m_times;
}

bool KxKeyMarks::previousKey(KxTime t, KxTime *key) const
{
    gather();
    const auto it = std::lower_bound(m_times.cbegin(), m_times.cend(), t);
    if (it == m_times.cbegin())
        return false;
    *key = *(it - 1);
    return true;
}

bool KxKeyMarks::nextKey(KxTime t, KxTime *key) const
{
    gather();
    const auto it = std::upper_bound(m_times.cbegin(), m_times.cend(), t);
    if (it == m_times.cend())
        return false;
    *key = *it;
    return true;
}

QSize KxKeyMarks::sizeHint() const
{
    return QSize(100, MarkHeight + 2);
}

void KxKeyMarks::paintEvent(QPaintEvent *)
{
    gather();
    if (m_times.isEmpty() || !m_scrubber)
        return;
    // The marks line up with the scrubber's handle centre for each frame.
    QStyleOptionSlider option;
    option.initFrom(m_scrubber);
    option.orientation = Qt::Horizontal;
    const int handle = m_scrubber->style()->pixelMetric(QStyle::PM_SliderLength, &option, m_scrubber);
    const double left = m_scrubber->geometry().x() - geometry().x() + handle * 0.5;
    const double span = qMax(1, m_scrubber->width() - handle);
    const double first = m_scrubber->minimum();
    const double frames = qMax(1, m_scrubber->maximum() - m_scrubber->minimum());
    // The exact frame length: a rounded step would drift off the frames.
    const double step = qMax(1.0, kxScene->getFrameTime() * KxTicksPerSecond);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 80, 10), 1.0));
    p.setBrush(QColor(255, 196, 48));
    const double half = MarkHeight * 0.5;
    double lastX = -1e9;
    for (const KxTime t : qAsConst(m_times)) {
        const double f = (double(t) / step - first) / frames;
        if (f < 0.0 || f > 1.0)
            continue;
        const double x = left + f * span;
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
