#ifndef KXPROPERTYSLIDER_H
#define KXPROPERTYSLIDER_H

#include "kxfloatproperty.h"
#include "kxfloatslider.h"

#include <QPointer>

#include <memory>

class KxUndoStackHold;

// A slider bound to one float property. Moving it or typing a value sets
// the property's current value (a key at the scene time when the property
// is animated); each drag and each typed value is one undo step captioned
// with the property's label.
class KxPropertySlider : public KxFloatSlider
{
    Q_OBJECT
public:
    KxPropertySlider(KxFloatProperty *property, const QString &label, QWidget *parent = nullptr);
    ~KxPropertySlider() override;

    KxFloatProperty *property() const { return m_property; }

    // Shows the property's value at the scene time.
    void showPropertyValue();

private:
    void onValueChanged(float value);
    void onPressed();
    void onReleased();
    QString caption() const;

    QPointer<KxFloatProperty> m_property;
    std::unique_ptr<KxUndoStackHold> m_dragHold;  // open while the handle is held
    bool m_showing = false;
};

#endif
