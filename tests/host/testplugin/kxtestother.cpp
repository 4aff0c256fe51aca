#include "kxtestother.h"

#include "kxtestfactory.h"

namespace {

KxTestFactory<KxTestOther> g_otherFactory(KxGUID::fromString(QStringLiteral("{0F6C5A44-2B1E-4D7A-8E3B-6A9D0C1B2E3F}")));

}

KxTestOther::KxTestOther()
{
    setObjectName(QStringLiteral("KxTestOther"));
}

KxTestOther::~KxTestOther() = default;
