#ifndef KXSWAYSCRIPTPOINTER_H
#define KXSWAYSCRIPTPOINTER_H

#include "kxclassfactory.h"

#include <QByteArray>
#include <QMetaType>
#include <QScriptEngine>
#include <QScriptValue>

// Script conversions of T*, for the classes with a factory and for those
// that scripts only receive (a pane's groups and views).
template <class T>
class KxSwayScriptPointer
{
public:
    // The meta-type of T*, named "T*"; registered once per process.
    static int typeId()
    {
        static const int id = qRegisterMetaType<T *>((QByteArray(T::staticMetaObject.className()) + '*').constData());
        return id;
    }

    static void registerWith(QScriptEngine *engine)
    {
        typeId();
        qScriptRegisterMetaType<T *>(engine, toScriptValue, fromScriptValue, QScriptValue());
    }

    static QScriptValue toScriptValue(QScriptEngine *engine, T *const &object)
    {
        // An object a script receives belongs to a group, layer or dot (or
        // to the host): the script must not free it under its owner.
        QScriptValue wrapper = engine->newQObject(object, QScriptEngine::QtOwnership,
                                                  QScriptEngine::ExcludeDeleteLater | QScriptEngine::ExcludeChildObjects);
        KxClassFactory::registerEnumsOnClass(engine, &T::staticMetaObject, wrapper);
        return wrapper;
    }

    // Null when the value wraps no T.
    static void fromScriptValue(const QScriptValue &value, T *&object)
    {
        object = qobject_cast<T *>(value.toQObject());
    }
};

#endif
