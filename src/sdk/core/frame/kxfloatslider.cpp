/*
 * Edits one float through a slider and a text field, with an optional label. Drags and typed
 * entries both end in setValue, which stores the number, updates the controls through showValue
 * and emits valueChanged only if it differs. The slider has whole steps only, so m_value, not the
 * slider, holds the exact number, and it may lie outside the range.
 */
#include "kxfloatslider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>

#include <cmath>

namespace {
const int SliderSteps = 1000;
}

KxFloatSlider::KxFloatSlider(QWidget *parent)
    : QWidget(parent)
{
    build(QString());
}

KxFloatSlider::KxFloatSlider(const QString &label, QWidget *parent)
    : QWidget(parent)
{
    build(label);
}

KxFloatSlider::~KxFloatSlider() = default;

void KxFloatSlider::build(const QString &label)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(label, this);
    m_label->setVisible(!label.isEmpty());
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, SliderSteps);
    m_edit = new QLineEdit(this);
    m_edit->setReadOnly(true);
    m_edit->setMaximumWidth(80);
    layout->addWidget(m_label);
    layout->addWidget(m_slider, 1);
    layout->addWidget(m_edit);
    connect(m_slider, &QSlider::valueChanged, this, &KxFloatSlider::onSliderMoved);
    connect(m_slider, &QSlider::sliderPressed, this, &KxFloatSlider::sliderPressed);
    connect(m_slider, &QSlider::sliderReleased, this, &KxFloatSlider::sliderReleased);
    connect(m_edit, &QLineEdit::editingFinished, this, &KxFloatSlider::onTextEdited);
    showValue();
}

QString KxFloatSlider::getLabel() const
{
    return m_label->text();
}

void KxFloatSlider::setLabel(const QString &label)
{
    m_label->setText(label);
    m_label->setVisible(!label.isEmpty());
}

void KxFloatSlider::setLabelWidth(int pixels)
{
    m_label->setMinimumWidth(pixels);
}

void KxFloatSlider::setRange(float min, float max)
{
    // Written as a negation so that NaN bounds are refused too. It also keeps the divisor in
    // showValue above zero.
    if (!(min < max))
        return;
    m_min = min;
    m_max = max;
    showValue();
}

bool KxFloatSlider::isTextEditable() const
{
    return !m_edit->isReadOnly();
}

void KxFloatSlider::setTextEditable(bool editable)
{
    m_edit->setReadOnly(!editable);
}

void KxFloatSlider::setDisplayAsPercent(bool percent)
{
    m_percent = percent;
    showValue();
}

QString KxFloatSlider::text() const
{
    return m_edit->text();
}

bool KxFloatSlider::isBeingEdited() const
{
    // setText clears the modified flag, so an entry stops counting once showValue has rewritten
    // it, even if the field keeps the focus.
    return m_slider->isSliderDown() || (m_edit->hasFocus() && m_edit->isModified());
}

void KxFloatSlider::setValue(float value)
{
    // NaN and infinity are dropped, and the controls go back to the old value.
    if (!std::isfinite(value)) {
        showValue();
        return;
    }
    const bool changed = value != m_value;
    m_value = value;
    // Before the signal, so a listener that calls text() reads the new value.
    showValue();
    if (changed)
        emit valueChanged(m_value);
}

void KxFloatSlider::showValue()
{
    const float t = (m_value - m_min) / (m_max - m_min);
    // Unblocked, the rounded position would return through onSliderMoved and replace the exact
    // value: 0.12345 in a range of 0 to 1 sits at step 123 and would come back as 0.123.
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(qBound(0, int(std::lround(t * SliderSteps)), SliderSteps));
    if (m_percent)
        m_edit->setText(QString::number(double(m_value) * 100.0, 'g', 6) + QLatin1Char('%'));
    else
        m_edit->setText(QString::number(double(m_value), 'g', 6));
}

void KxFloatSlider::onSliderMoved(int position)
{
    // In a range of -1 to 1, position 250 of 1000 gives -0.5.
    setValue(m_min + (m_max - m_min) * float(position) / float(SliderSteps));
}

void KxFloatSlider::onTextEdited()
{
    QString text = m_edit->text().trimmed();
    // The sign is optional: in percent mode "50" and "50%" both give 0.5. Outside it the sign is
    // just dropped and "50%" gives 50.
    if (text.endsWith(QLatin1Char('%')))
        text.chop(1);
    bool ok = false;
    double v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        v = text.trimmed().toDouble(&ok);
    if (!ok) {
        showValue();  // an unreadable entry puts the old value back
        return;
    }
    setValue(float(m_percent ? v / 100.0 : v));
}
