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
        s_factory = this;
        definition()->addClassFactory(this);
    }
    QObject *createObject() override { return new T; }
    QObject *createObject(QObject *) override { return createObject(); }

    // `new KxHelloPane` in a script: what a script makes belongs to the
    // script, and the engine frees it.
    void registerClass(QScriptEngine *engine) override
    {
        QScriptValue constructor = engine->newFunction(construct);
        engine->globalObject().setProperty(className(), engine->newQMetaObject(metaObject(), constructor));
    }

private:
    static QScriptValue construct(QScriptContext *, QScriptEngine *engine)
    {
        return engine->newQObject(s_factory->createObject(), QScriptEngine::ScriptOwnership);
    }

    static Factory *s_factory;
};

template <class T>
Factory<T> *Factory<T>::s_factory = nullptr;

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
