/*
 * A modifier that owns one float channel, starting at 0 with range 0 to 1.
 */
#include "kxmorph.h"
#include "kxfloatproperty.h"

KxMorph::KxMorph(const QString &name, QObject *parent)
    : KxModifier(name, parent),
      m_value(new KxFloatProperty(this, name, name, 0.0f))
{
    m_value->setRange(0.0f, 1.0f);
}

KxMorph::~KxMorph()
{
    delete m_value.data();
}
