#ifndef KXPROPERTY_H
#define KXPROPERTY_H

#include "kxbase.h"
#include "kxtime.h"

// A named, labelled channel of an owner (a node or a modifier). The owner
// owns its properties.
class KXCORE_EXPORT KxProperty : public KxBase
{
    Q_OBJECT
public:
    // Which transform component a property is; 0 for none.
    enum XYZInterest { NoInterest = 0, XInterest = 1, YInterest = 2, ZInterest = 3 };

    KxProperty(KxBase *owner, const QString &name, const QString &label);
    ~KxProperty() override;

    KxBase *getOwner() const { return m_owner; }
    QString getName() const { return objectName(); }
    QString getLabel() const { return m_label; }
    void setLabel(const QString &label) { m_label = label; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    bool canAnimate() const { return m_canAnimate; }
    void setCanAnimate(bool canAnimate) { m_canAnimate = canAnimate; }
    int getXYZInterest() const { return m_xyzInterest; }
    void setXYZInterest(int interest) { m_xyzInterest = interest; }

    // Removes every key whose time lies in the inclusive range (undoable).
    virtual void deleteKeys(const KxTimeRange &range) = 0;
    virtual bool hasKeys() const = 0;

    // Bracket around an interactive change (a drag). Brackets nest; the
    // outermost finishEdit() emits edited().
    virtual void beginEdit();
    virtual void finishEdit();
    bool isEditing() const { return m_editDepth > 0; }

Q_SIGNALS:
    void valueChanged();
    void edited();

private:
    KxBase *m_owner;
    QString m_label;
    int m_xyzInterest = NoInterest;
    int m_editDepth = 0;
    bool m_hidden = false;
    bool m_canAnimate = true;
};

#endif
