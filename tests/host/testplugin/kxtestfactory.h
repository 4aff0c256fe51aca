#ifndef KXTESTFACTORY_H
#define KXTESTFACTORY_H

#include "kxclassfactory.h"
#include "kxguid.h"
#include "kxplugin.h"

#include <QByteArray>
#include <QMetaType>
#include <QScriptContext>
#include <QScriptEngine>

KxPlugin *kxTestPluginDefinition();

// The class factory of one class of the test plug-in, built the way a
// plug-in builds its factories: the newest factory of T is kept, T* gets a
// meta-type once per process and a custom script type per engine, and a
// global constructor `new T` creates through createInstance().
template <class T>
class KxTestFactory : public KxClassFactory
{
public:
    explicit KxTestFactory(const KxGUID &guid) : KxClassFactory(&T::staticMetaObject, guid)
    {
        s_factory = this;
        KxClassFactory::s_ownership = QScriptEngine::QtOwnership;
        kxTestPluginDefinition()->addClassFactory(this);
    }
    ~KxTestFactory() override
    {
        if (s_factory == this)
            s_factory = nullptr;
    }

    QObject *createObject() override { return new T; }
    QObject *createObject(QObject *) override { return createObject(); }

    void registerClass(QScriptEngine *engine) override
    {
        KxClassFactory::registerClass(engine);
        qScriptRegisterMetaType<T *>(engine, toScript, fromScript, QScriptValue());
        QScriptValue constructor = engine->newFunction(construct, 0);
        QScriptValue wrapper = engine->newQMetaObject(metaObject(), constructor);
        engine->globalObject().setProperty(className(), wrapper, QScriptValue::KeepExistingFlags);
    }

    // The meta-type id of T*, registered on first use.
    static int pointerTypeId()
    {
        static const int id = qRegisterMetaType<T *>((QByteArray(T::staticMetaObject.className()) + '*').constData());
        return id;
    }

private:
    static QScriptValue toScript(QScriptEngine *engine, T *const &object)
    {
        QScriptValue wrapper = engine->newQObject(object, QScriptEngine::QtOwnership);
        KxClassFactory::registerEnumsOnClass(engine, &T::staticMetaObject, wrapper);
        return wrapper;
    }
    static void fromScript(const QScriptValue &value, T *&object) { object = qobject_cast<T *>(value.toQObject()); }
    static QScriptValue construct(QScriptContext *context, QScriptEngine *engine)
    {
        if (!s_factory)
            return QScriptValue();
        QObject *object = s_factory->createInstance(context);
        QScriptValue wrapper = engine->newQObject(object, KxClassFactory::s_ownership);
        KxClassFactory::registerEnumsOnClass(engine, &T::staticMetaObject, wrapper);
        return wrapper;
    }

    static KxTestFactory *s_factory;
};

template <class T>
KxTestFactory<T> *KxTestFactory<T>::s_factory = nullptr;

#endif
