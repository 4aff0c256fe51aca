#ifndef KXMORPH_H
#define KXMORPH_H

#include "kxmodifier.h"

class KxFloatProperty;

// A shape morph; its strength is its value channel, a float property owned
// by the morph.
class KXCORE_EXPORT KxMorph : public KxModifier
{
    Q_OBJECT
public:
    explicit KxMorph(const QString &name = QString(), QObject *parent = nullptr);
    ~KxMorph() override;

    KxFloatProperty *getValueChannel() const { return m_value; }

private:
    KxFloatProperty *m_value;
};

#endif
