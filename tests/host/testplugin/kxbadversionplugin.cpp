#include "kxplugin.h"

// A plug-in built for an older host interface.
extern "C" Q_DECL_EXPORT quint32 getSDKVersion()
{
    return 0x0200000A;
}

extern "C" Q_DECL_EXPORT KxPlugin *getPluginDefinition()
{
    static KxPlugin definition(QStringLiteral("Old"));
    return &definition;
}
