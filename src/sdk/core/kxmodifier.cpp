/*
 * Hands parent and name to the common base, nothing more.
 */
#include "kxmodifier.h"

KxModifier::KxModifier(const QString &name, QObject *parent)
    : KxBase(parent, name)
{
}

KxModifier::~KxModifier() = default;
