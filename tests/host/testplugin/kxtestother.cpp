/*
 * Counts its live objects through constructor and destructor, and registers the class with the
 * test plug-in through a static factory.
 */
#include "kxtestother.h"

#include "kxtestfactory.h"

namespace {

int g_live = 0;

KxTestFactory<KxTestOther> g_otherFactory(KxGUID::fromString(QStringLiteral("{0F6C5A44-2B1E-4D7A-8E3B-6A9D0C1B2E3F}")));

}

KxTestOther::KxTestOther()
{
    setObjectName(QStringLiteral("KxTestOther"));
    ++g_live;
}

KxTestOther::~KxTestOther()
{
    --g_live;
}

int KxTestOther::liveCount()
{
    return g_live;
}
