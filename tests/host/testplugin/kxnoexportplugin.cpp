#include "kxplugin.h"

// A library that looks like a plug-in but lacks getPluginDefinition.
extern "C" Q_DECL_EXPORT quint32 getSDKVersion()
{
    return KxSdkVersion;
}
