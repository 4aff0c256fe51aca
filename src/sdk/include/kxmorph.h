#ifndef KXMORPH_H
#define KXMORPH_H

#include "kxfloatproperty.h"
#include "kxmodifier.h"

#include <QPointer>

// A shape morph; its strength is its value channel, a float property owned
// by the morph.
class KXCORE_EXPORT KxMorph : public KxModifier
{
    Q_OBJECT
public:
    explicit KxMorph(const QString &name = QString(), QObject *parent = nullptr);
    ~KxMorph() override;

    // Null once the channel was deleted by someone else.
    KxFloatProperty *getValueChannel() const { return m_value.data(); }

private:
    QPointer<KxFloatProperty> m_value;
};

#endif
