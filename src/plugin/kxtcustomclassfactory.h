#ifndef KXTCUSTOMCLASSFACTORY_H
#define KXTCUSTOMCLASSFACTORY_H

#include "kxswayscriptpointer.h"

#include "kxclassfactory.h"
#include "kxguid.h"

#include <QScriptContext>
#include <QScriptEngine>

// The script side of a class factory: `new T` in a script, and T* passed to
// and returned from slots. The creation operations are left to subclasses.
template <class T>
class KxTCustomClassFactory : public KxClassFactory
{
public:
    KxTCustomClassFactory(const KxGUID &guid, QScriptEngine::ValueOwnership ownership)
        : KxClassFactory(&T::staticMetaObject, guid)
    {
        s_factory = this;
        KxClassFactory::s_ownership = ownership;
    }
    ~KxTCustomClassFactory() override
    {
        if (s_factory == this)
            s_factory = nullptr;
    }

    QObject *createObject() override = 0;
    QObject *createObject(QObject *argument) override = 0;

    void registerClass(QScriptEngine *engine) override
    {
        KxClassFactory::registerClass(engine);
        if (!engine)
            return;
        KxSwayScriptPointer<T>::registerWith(engine);
        QScriptValue constructor = engine->newFunction(construct, 0);
        QScriptValue wrapper = engine->newQMetaObject(metaObject(), constructor);
        engine->globalObject().setProperty(className(), wrapper, QScriptValue::KeepExistingFlags);
    }

    // The most recently constructed factory of T, or null.
    static KxTCustomClassFactory *factory() { return s_factory; }

private:
    static QScriptValue construct(QScriptContext *context, QScriptEngine *engine)
    {
        if (!s_factory)
            return QScriptValue();
        QObject *object = s_factory->createInstance(context);
        // What a script makes is its own until an owner takes it, so this
        // wrapper keeps deleteLater().
        QScriptValue wrapper = engine->newQObject(object, KxClassFactory::s_ownership);
        KxClassFactory::registerEnumsOnClass(engine, &T::staticMetaObject, wrapper);
        return wrapper;
    }

    static KxTCustomClassFactory *s_factory;
};

template <class T>
KxTCustomClassFactory<T> *KxTCustomClassFactory<T>::s_factory = nullptr;

#endif
