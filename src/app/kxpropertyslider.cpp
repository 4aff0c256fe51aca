/*
 * Carries values both ways between a slider and its property and groups the edits into undo steps.
 * A press opens a hold that lasts until the release, while a change outside a drag gets a hold of
 * its own. The property may be destroyed first, so each use checks the guarded pointer.
 */
#include "kxpropertyslider.h"

#include "kxfloatproperty.h"
#include "kxscene.h"
#include "kxundostackhold.h"

KxPropertySlider::KxPropertySlider(KxFloatProperty *property, const QString &label, QWidget *parent)
    : KxFloatSlider(label, parent), m_property(property)
{
    setTextEditable(true);
    showPropertyValue();
    connect(this, &KxFloatSlider::valueChanged, this, &KxPropertySlider::onValueChanged);
    connect(this, &KxFloatSlider::sliderPressed, this, &KxPropertySlider::onPressed);
    connect(this, &KxFloatSlider::sliderReleased, this, &KxPropertySlider::onReleased);
}

KxPropertySlider::~KxPropertySlider()
{
    // Taken away in the middle of a drag: what the drag did stays one step.
    if (m_dragHold)
        onReleased();
}

void KxPropertySlider::showPropertyValue()
{
    if (!m_property)
        return;
    // setValue() can come back through onValueChanged(). The flag stops it there, or merely
    // showing a value would write it to the property.
    m_showing = true;
    setValue(m_property->getValue());
    m_showing = false;
}

QString KxPropertySlider::caption() const
{
    return m_property ? m_property->getLabel() : getLabel();
}

void KxPropertySlider::onValueChanged(float value)
{
    if (m_showing || !m_property)
        return;
    // The hold opened by onPressed() already gathers the whole drag into one step.
    if (m_dragHold) {
        m_property->setValue(value);
    } else {
        KxUndoStackHold hold;
        m_property->setValue(value);
        hold.accept(caption());
    }
    kxScene->update();
}

void KxPropertySlider::onPressed()
{
    if (!m_property || m_dragHold)
        return;
    m_dragHold = std::make_unique<KxUndoStackHold>();
    m_property->beginEdit();
}

void KxPropertySlider::onReleased()
{
    if (!m_dragHold)
        return;
    // The edit is finished before the hold is accepted, mirroring the order in onPressed().
    if (m_property)
        m_property->finishEdit();
    m_dragHold->accept(caption());
    m_dragHold.reset();
}
