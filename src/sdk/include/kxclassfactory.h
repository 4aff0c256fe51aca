#ifndef KXCLASSFACTORY_H
#define KXCLASSFACTORY_H

#include "kxglobal.h"
#include "kxguid.h"

#include <QScriptEngine>
#include <QScriptValue>
#include <QString>

class QMetaObject;
class QObject;
class QScriptContext;

// Makes objects of one class for the host: for scene files (by class name or
// identifier), for scripts (`new ClassName`) and for the pane and action
// managers. A plug-in derives one factory per class.
class KXCORE_EXPORT KxClassFactory
{
public:
    KxClassFactory(const QMetaObject *metaObject, const KxGUID &guid);
    virtual ~KxClassFactory();

    // Creates an object for a script constructor call. An object argument
    // is handed to createObject(QObject *); other arguments are ignored.
    virtual QObject *createInstance(QScriptContext *context);
    virtual QObject *createObject() = 0;
    // The argument is a hint (a parent or a template object) that a factory
    // may ignore.
    virtual QObject *createObject(QObject *argument) = 0;
    // Makes the class known to the engine. The base installs a global
    // constructor named className() that creates through createInstance().
    virtual void registerClass(QScriptEngine *engine);

    QString className() const;
    const QMetaObject *metaObject() const { return m_metaObject; }
    const KxGUID &getGUID() const { return m_guid; }

    // Puts every enum key of the class (and its bases) on the wrapper as a
    // read-only number, so scripts can write object.EnumKey.
    static void registerEnumsOnClass(QScriptEngine *engine, const QMetaObject *metaObject, QScriptValue &wrapper);

    // Ownership given to objects that scripts construct.
    static QScriptEngine::ValueOwnership s_ownership;

private:
    Q_DISABLE_COPY(KxClassFactory)
    const QMetaObject *m_metaObject;
    KxGUID m_guid;
};

#endif
