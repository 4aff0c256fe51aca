/*
 * Builds the list of sliders for the selected node and keeps their values current. A selection
 * change leads through setNode() to rebuild(), which throws the old groups away and sorts the
 * node's visible float properties and morph channels into new ones. Value changes take a different
 * path: valuesChanged() only sets m_stale and asks for a tiny repaint, and the event filter calls
 * refresh() when that paint arrives. Many changes between two paints therefore cost one reading of
 * the properties.
 */
#include "kxparameterspane.h"

#include "kxapplication.h"
#include "kxfloatproperty.h"
#include "kxhelpmgr.h"
#include "kxmorph.h"
#include "kxnode.h"
#include "kxobject.h"
#include "kxpropertyslider.h"
#include "kxscene.h"
#include "kxundostack.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Slider ends for controls without a range of their own; the text field
// takes any value.
const float TranslateRange = 1.0f;
const float RotateRange = 180.0f;
const float ScaleMax = 2.0f;
// Limits at or beyond this size in either direction count as no limit at all.
const float Unbounded = 1e29f;

// 0..9 for the node's transform controls in their order, else -1.
int controlIndex(const KxNode *node, const KxFloatProperty *property)
{
    // setSliderRange() relies on this order: 0 to 2 are positions, 3 to 5 rotations, 6 to 9
    // scales.
    const KxFloatProperty *controls[10] = {
        node->getXPosControl(),   node->getYPosControl(),   node->getZPosControl(), node->getXRotControl(),
        node->getYRotControl(),   node->getZRotControl(),   node->getXScaleControl(),
        node->getYScaleControl(), node->getZScaleControl(), node->getScaleControl()};
    for (int i = 0; i < 10; ++i) {
        if (controls[i] == property)
            return i;
    }
    return -1;
}

void setSliderRange(KxPropertySlider *slider, const KxFloatProperty *property, int control)
{
    if (control < 0) {
        // Both ends have to be bounded. With one open end the slider keeps the range it was
        // constructed with.
        if (property->getMin() > -Unbounded && property->getMax() < Unbounded)
            slider->setRange(property->getMin(), property->getMax());
    } else if (control < 3) {
        slider->setRange(-TranslateRange, TranslateRange);
    } else if (control < 6) {
        slider->setRange(-RotateRange, RotateRange);
    } else {
        slider->setRange(0.0f, ScaleMax);
    }
}
}

KxParametersPane::KxParametersPane(QWidget *parent)
    : KxPane(tr("Parameters"), parent)
{
    setObjectName(QStringLiteral("Parameters"));
    setMinimumWidth(300);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(6, 6, 6, 6);
    // The content never gets shorter than its rows: the pane scrolls.
    m_layout->setSizeConstraint(QLayout::SetMinimumSize);
    m_title = new QLabel(m_content);
    m_title->setObjectName(QStringLiteral("ParametersTitle"));
    m_title->setWordWrap(true);
    m_layout->addWidget(m_title);
    // The stretch stays last. rebuild() inserts the groups between the title and it, so spare
    // height gathers at the bottom.
    m_layout->addStretch(1);
    m_scroll->setWidget(m_content);
    outer->addWidget(m_scroll);
    // The values are read again while the content paints; see valuesChanged().
    m_content->installEventFilter(this);

    connect(kxScene, &KxScene::primarySelectionChanged, this, &KxParametersPane::setNode);
    // m_node turns null by itself only when the node is destroyed. A node that merely leaves the
    // scene has to be dropped here.
    connect(kxScene, &KxScene::nodeRemoved, this, [this](KxNode *node) {
        if (node == m_node)
            setNode(nullptr);
    });
    connect(kxScene, &KxScene::timeChanged, this, &KxParametersPane::valuesChanged);
    connect(kxScene, &KxScene::sceneUpdated, this, &KxParametersPane::valuesChanged);
    connect(kxUndoStack, &KxUndoStack::changed, this, &KxParametersPane::valuesChanged);

    if (KxHelpMgr *help = kxApp->getHelpMgr())
        help->setOnlineHelp(this, tr("Sliders for the controls of the selected node: its transforms, "
                                     "morphs and properties."));
    setNode(kxScene->getPrimarySelection());
}

KxParametersPane::~KxParametersPane() = default;

KxPropertySlider *KxParametersPane::findSlider(const QString &label) const
{
    for (KxPropertySlider *slider : m_sliders) {
        if (slider->getLabel() == label)
            return slider;
    }
    return nullptr;
}

void KxParametersPane::setNode(KxNode *node)
{
    // A null node is let through while sliders remain: if the shown node was destroyed, m_node
    // already reads null, but its sliders still have to be cleared away.
    if (node == m_node && (node || m_sliders.isEmpty()))
        return;
    m_node = node;
    rebuild();
}

void KxParametersPane::rebuild()
{
    // The sliders are children of the group boxes and are deleted with them, so m_sliders is only
    // emptied, not deleted a second time.
    qDeleteAll(m_groups);
    m_groups.clear();
    m_sliders.clear();
    // New sliders read their property on construction, so no earlier change is left to show.
    m_stale = false;
    KxNode *node = m_node;
    if (!node) {
        m_title->setText(tr("Nothing selected."));
        return;
    }
    m_title->setText(QStringLiteral("<b>%1</b>").arg(node->getLabel().toHtmlEscaped()));

    QList<Entry> transforms, morphs, others;
    for (int i = 0; i < node->getNumProperties(); ++i) {
        auto *property = qobject_cast<KxFloatProperty *>(node->getProperty(i));
        if (!property || property->isHidden())
            continue;
        const int control = controlIndex(node, property);
        (control >= 0 ? transforms : others).append({property, property->getLabel(), control});
    }
    if (KxObject *object = node->getObject()) {
        for (int i = 0; i < object->getNumModifiers(); ++i) {
            // A morph's row carries the modifier's name instead of its channel's own label, and
            // findSlider() has to be given that name.
            auto *morph = qobject_cast<KxMorph *>(object->getModifier(i));
            if (morph && morph->getValueChannel() && !morph->getValueChannel()->isHidden())
                morphs.append({morph->getValueChannel(), morph->getName(), -1});
        }
    }
    // The position advances only past groups that exist. Without transforms, the morphs go
    // directly below the title.
    int at = m_layout->indexOf(m_title) + 1;
    if (!transforms.isEmpty())
        m_layout->insertWidget(at++, addGroup(tr("Transforms"), transforms));
    if (!morphs.isEmpty())
        m_layout->insertWidget(at++, addGroup(tr("Morphs"), morphs));
    if (!others.isEmpty())
        m_layout->insertWidget(at++, addGroup(tr("Properties"), others));
}

QGroupBox *KxParametersPane::addGroup(const QString &title, const QList<Entry> &entries)
{
    auto *box = new QGroupBox(title, m_content);
    auto *layout = new QVBoxLayout(box);
    int labelWidth = 0;
    // The widest label sets the width for the whole group, so that its sliders line up.
    for (const Entry &entry : entries)
        labelWidth = qMax(labelWidth, box->fontMetrics().horizontalAdvance(entry.label));
    for (const Entry &entry : entries) {
        auto *slider = new KxPropertySlider(entry.property, entry.label, box);
        setSliderRange(slider, entry.property, entry.control);
        slider->setLabelWidth(labelWidth);
        layout->addWidget(slider);
        m_sliders.append(slider);
        // The slider is the connection's context, so the connection ends with the slider when
        // rebuild() deletes it.
        connect(entry.property, &KxProperty::valueChanged, slider, [this] { valuesChanged(); });
    }
    m_groups.append(box);
    return box;
}

void KxParametersPane::valuesChanged()
{
    if (m_sliders.isEmpty())
        return;
    m_stale = true;
    // A corner of the margin is enough to get a paint of the content, where
    // the values are read; everything changed until then costs one reading.
    m_content->update(0, 0, 1, 1);
}

void KxParametersPane::refresh()
{
    // Cleared before reading, so that a change reported during the loop asks for another paint.
    m_stale = false;
    for (KxPropertySlider *slider : qAsConst(m_sliders)) {
        // A slider in the user's hands keeps what it shows, or a refresh would overwrite a
        // half-typed number.
        if (!slider->isBeingEdited())
            slider->showPropertyValue();
    }
}

bool KxParametersPane::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the event before the content does, so the sliders hold their new values by
    // the time this paint is handled. The event is then passed on as usual.
    if (watched == m_content && event->type() == QEvent::Paint && m_stale)
        refresh();
    return KxPane::eventFilter(watched, event);
}
