#include "kxplugin.h"

// Built on first use so that the factories, constructed during the
// library's static initialisation, can add themselves in any file order.
KxPlugin *kxTestPluginDefinition()
{
    static KxPlugin definition(QStringLiteral("Host Test"), QStringLiteral("Sway developers"),
                               QStringLiteral("Classes for testing the plug-in host."), 0x01020304);
    return &definition;
}

extern "C" Q_DECL_EXPORT quint32 getSDKVersion()
{
    return KxSdkVersion;
}

extern "C" Q_DECL_EXPORT KxPlugin *getPluginDefinition()
{
    return kxTestPluginDefinition();
}
