#ifndef KXFLOATSLIDER_H
#define KXFLOATSLIDER_H

#include "kxglobal.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QSlider;

// A labelled slider for a float value with a text field beside it. The value
// is not bound to the range: the handle stops at the ends, the text field
// takes any number. With percent display 1.0 reads "100%".
class KXCORE_EXPORT KxFloatSlider : public QWidget
{
    Q_OBJECT
public:
    explicit KxFloatSlider(QWidget *parent = nullptr);
    explicit KxFloatSlider(const QString &label, QWidget *parent = nullptr);
    ~KxFloatSlider() override;

    QString getLabel() const;
    void setLabel(const QString &label);
    // Sliders stacked in a column line up when their labels share a width.
    void setLabelWidth(int pixels);

    float value() const { return m_value; }
    float getValue() const { return m_value; }

    float getMin() const { return m_min; }
    float getMax() const { return m_max; }
    // Ignored unless min < max.
    void setRange(float min, float max);

    bool isTextEditable() const;
    void setTextEditable(bool editable);
    bool displayAsPercent() const { return m_percent; }
    void setDisplayAsPercent(bool percent);
    QString text() const;
    // True while the handle is held or an entry is being typed: a value
    // shown from outside would fight the user's hand.
    bool isBeingEdited() const;

public Q_SLOTS:
    void setValue(float value);

Q_SIGNALS:
    void valueChanged(float value);
    // The handle was taken and let go; the values in between are one drag.
    void sliderPressed();
    void sliderReleased();

private:
    void build(const QString &label);
    void showValue();
    void onSliderMoved(int position);
    void onTextEdited();

    QLabel *m_label;
    QSlider *m_slider;
    QLineEdit *m_edit;
    float m_value = 0.0f;
    float m_min = 0.0f;
    float m_max = 2.0f;
    bool m_percent = false;
};

#endif
