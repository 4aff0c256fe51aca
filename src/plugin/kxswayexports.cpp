#include "kxswayplugin.h"

#include "kxplugin.h"

// The library's only exports. The definition is built while the library
// loads; nothing else has to run first.

extern "C" Q_DECL_EXPORT quint32 getSDKVersion()
{
    return KxSdkVersion;
}

extern "C" Q_DECL_EXPORT KxPlugin *getPluginDefinition()
{
    return kxSwayPluginDefinition();
}
