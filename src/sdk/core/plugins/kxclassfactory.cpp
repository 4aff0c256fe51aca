/*
 * Exposes a QObject class to QtScript as a global constructor. registerClass() installs a native
 * function that carries the factory as its data pointer; when a script calls the constructor, that
 * function lets the factory create the object, wraps it and copies the enum values onto the
 * wrapper.
 */
#include "kxclassfactory.h"

#include <QMetaEnum>
#include <QMetaObject>
#include <QScriptContext>

// With QtOwnership the engine's garbage collector does not delete the wrapped objects.
QScriptEngine::ValueOwnership KxClassFactory::s_ownership = QScriptEngine::QtOwnership;

namespace {

QScriptValue constructThroughFactory(QScriptContext *context, QScriptEngine *engine, void *data)
{
    auto *factory = static_cast<KxClassFactory *>(data);
    QObject *object = factory->createInstance(context);
    if (!object)
        return context->throwError(QStringLiteral("%1 could not be created").arg(factory->className()));
    // Once made, the object usually goes to a host owner: a script must not
    // be able to delete it behind that owner's back.
    QScriptValue wrapper = engine->newQObject(object, KxClassFactory::s_ownership, QScriptEngine::ExcludeDeleteLater);
    KxClassFactory::registerEnumsOnClass(engine, factory->metaObject(), wrapper);
    return wrapper;
}

}

KxClassFactory::KxClassFactory(const QMetaObject *metaObject, const KxGUID &guid)
    : m_metaObject(metaObject), m_guid(guid)
{
}

KxClassFactory::~KxClassFactory() = default;

QObject *KxClassFactory::createInstance(QScriptContext *context)
{
    // Only a QObject as first argument is passed on to createObject(); other arguments are
    // ignored.
    if (context && context->argumentCount() > 0 && context->argument(0).isQObject())
        return createObject(context->argument(0).toQObject());
    return createObject();
}

void KxClassFactory::registerClass(QScriptEngine *engine)
{
    if (!engine || !m_metaObject)
        return;
    // The engine keeps this bare pointer, so the factory must stay alive as long as scripts can
    // call the constructor.
    QScriptValue constructor = engine->newFunction(constructThroughFactory, this);
    QScriptValue wrapper = engine->newQMetaObject(m_metaObject, constructor);
    engine->globalObject().setProperty(className(), wrapper, QScriptValue::KeepExistingFlags);
}

QString KxClassFactory::className() const
{
    return m_metaObject ? QString::fromLatin1(m_metaObject->className()) : QString();
}

void KxClassFactory::registerEnumsOnClass(QScriptEngine *engine, const QMetaObject *metaObject, QScriptValue &wrapper)
{
    if (!engine || !metaObject || !wrapper.isObject())
        return;
    // Counting from 0 includes the enums inherited from base classes.
    for (int e = 0; e < metaObject->enumeratorCount(); ++e) {
        const QMetaEnum metaEnum = metaObject->enumerator(e);
        for (int k = 0; k < metaEnum.keyCount(); ++k) {
            // Each key becomes a property of its own, without the enum's name, so equal keys in
            // two enums would share one property.
            wrapper.setProperty(QString::fromLatin1(metaEnum.key(k)), QScriptValue(engine, metaEnum.value(k)),
                                QScriptValue::ReadOnly | QScriptValue::Undeletable);
        }
    }
}
