#include "kxhelloaction.h"
#include "kxhellopane.h"

#include "kxclassfactory.h"
#include "kxguid.h"
#include "kxplugin.h"

#include <QScriptEngine>

namespace {

KxPlugin *definition()
{
    static KxPlugin plugin(QStringLiteral("Hello"), QStringLiteral("Sway developers"),
                           QStringLiteral("An example plug-in: a pane and an action."), 0x01000000);
    return &plugin;
}

// One factory per class; the host creates the pane and the action through
// them and scripts can construct both by class name.
template <class T>
class Factory : public KxClassFactory
{
public:
    explicit Factory(const char *guid)
        : KxClassFactory(&T::staticMetaObject, KxGUID::fromString(QLatin1String(guid)))
    {
        definition()->addClassFactory(this);
    }
    QObject *createObject() override { return new T; }
    QObject *createObject(QObject *) override { return createObject(); }
};

Factory<KxHelloPane> paneFactory("6C1F3B52-8E1D-4B0A-9C57-2D3E4F5A6B01");
Factory<KxHelloAction> actionFactory("6C1F3B52-8E1D-4B0A-9C57-2D3E4F5A6B02");

}

extern "C" Q_DECL_EXPORT quint32 getSDKVersion()
{
    return KxSdkVersion;
}

extern "C" Q_DECL_EXPORT KxPlugin *getPluginDefinition()
{
    return definition();
}
