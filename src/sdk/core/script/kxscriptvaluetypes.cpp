/*
 * Defines how host values and objects cross into scripts and back. Vectors, quaternions and time
 * ranges are copied into plain script objects and read back by property name or array position.
 * Host objects are passed by pointer, and wrapHostObject() decides what a script may see of them.
 * registerTypes() installs the conversions, the KxVec3 and KxQuat constructors and the two search
 * functions in an engine.
 */
#include "kxscriptvaluetypes.h"

#include "kxbase.h"
#include "kxbone.h"
#include "kxcustomdata.h"
#include "kxelement.h"
#include "kxelementdata.h"
#include "kxfloatproperty.h"
#include "kxmodifier.h"
#include "kxmorph.h"
#include "kxnode.h"
#include "kxobject.h"
#include "kxpane.h"
#include "kxproperty.h"
#include "kxquat.h"
#include "kxskeleton.h"
#include "kxtime.h"
#include "kxvec3.h"

#include <QRegExp>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>
#include <QScriptValueIterator>

// Qt needs this declaration before the range type can be registered below.
Q_DECLARE_METATYPE(KxTimeRange)

namespace {

// A number property of an object, or of an array at position index.
double component(const QScriptValue &value, const char *name, quint32 index, double fallback)
{
    // Lets [1, 2, 3] and {x: 1, y: 2, z: 3} read the same. A missing or non-numeric entry gives
    // the fallback without an error, so {x: "5"} reads x as 0.
    QScriptValue c = value.isArray() ? value.property(index) : value.property(QLatin1String(name));
    return c.isNumber() ? c.toNumber() : fallback;
}

// The numbers are copied, so a script that sets x on the result changes only its own object and
// has to pass it back to the host for an effect.
QScriptValue vecToScript(QScriptEngine *engine, const KxVec3 &v)
{
    QScriptValue object = engine->newObject();
    // newObject() gives a plain object; the registered prototype adds toString() and makes
    // instanceof KxVec3 work.
    object.setPrototype(engine->defaultPrototype(qMetaTypeId<KxVec3>()));
    object.setProperty(QStringLiteral("x"), double(v.x()));
    object.setProperty(QStringLiteral("y"), double(v.y()));
    object.setProperty(QStringLiteral("z"), double(v.z()));
    return object;
}

void vecFromScript(const QScriptValue &value, KxVec3 &v)
{
    v.setValue(float(component(value, "x", 0, 0)), float(component(value, "y", 1, 0)),
               float(component(value, "z", 2, 0)));
}

QScriptValue quatToScript(QScriptEngine *engine, const KxQuat &q)
{
    QScriptValue object = engine->newObject();
    object.setPrototype(engine->defaultPrototype(qMetaTypeId<KxQuat>()));
    object.setProperty(QStringLiteral("x"), q.x());
    object.setProperty(QStringLiteral("y"), q.y());
    object.setProperty(QStringLiteral("z"), q.z());
    object.setProperty(QStringLiteral("w"), q.w());
    return object;
}

void quatFromScript(const QScriptValue &value, KxQuat &q)
{
    // w falls back to 1 and the others to 0, so an empty object reads as the identity rotation (0,
    // 0, 0, 1).
    q.setValue(component(value, "x", 0, 0), component(value, "y", 1, 0), component(value, "z", 2, 0),
               component(value, "w", 3, 1));
}

// A range gets no prototype of its own; scripts see a plain object with start and end.
QScriptValue rangeToScript(QScriptEngine *engine, const KxTimeRange &r)
{
    QScriptValue object = engine->newObject();
    object.setProperty(QStringLiteral("start"), r.start);
    object.setProperty(QStringLiteral("end"), r.end);
    return object;
}

void rangeFromScript(const QScriptValue &value, KxTimeRange &r)
{
    // The casts cut fractions off: {start: 1.5, end: 10.9} gives 1 and 10. As an array, start is
    // element 0 and end is element 1.
    r.setEnds(KxTime(component(value, "start", 0, 0)), KxTime(component(value, "end", 1, 0)));
}

bool allNumbers(QScriptContext *context, int count)
{
    // The count must match exactly, so a surplus argument is refused just like a missing one.
    if (context->argumentCount() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        if (!context->argument(i).isNumber())
            return false;
    }
    return true;
}

QScriptValue constructVec(QScriptContext *context, QScriptEngine *engine)
{
    // Takes no argument, one object or array to copy from, or exactly three numbers; KxVec3(1, 2)
    // throws. The object returned here replaces the one that new creates, so the call works with
    // or without new.
    KxVec3 v;
    if (context->argumentCount() == 1 && context->argument(0).isObject())
        vecFromScript(context->argument(0), v);
    else if (allNumbers(context, 3))
        v.setValue(float(context->argument(0).toNumber()), float(context->argument(1).toNumber()),
                   float(context->argument(2).toNumber()));
    else if (context->argumentCount() != 0)
        return context->throwError(QScriptContext::TypeError, QStringLiteral("KxVec3 takes three numbers"));
    return vecToScript(engine, v);
}

QScriptValue constructQuat(QScriptContext *context, QScriptEngine *engine)
{
    KxQuat q;
    // Missing parts of an object take the defaults of quatFromScript(): a KxVec3 passed here
    // supplies x, y and z, and w becomes 1.
    if (context->argumentCount() == 1 && context->argument(0).isObject())
        quatFromScript(context->argument(0), q);
    else if (allNumbers(context, 4))
        q.setValue(context->argument(0).toNumber(), context->argument(1).toNumber(),
                   context->argument(2).toNumber(), context->argument(3).toNumber());
    else if (context->argumentCount() != 0)
        return context->throwError(QScriptContext::TypeError, QStringLiteral("KxQuat takes four numbers (x, y, z, w)"));
    return quatToScript(engine, q);
}

QScriptValue vecToString(QScriptContext *context, QScriptEngine *)
{
    KxVec3 v;
    // Reads the object's current properties, so changes a script made to x, y or z show in the
    // text.
    vecFromScript(context->thisObject(), v);
    return QStringLiteral("KxVec3(%1, %2, %3)").arg(double(v.x())).arg(double(v.y())).arg(double(v.z()));
}

QScriptValue quatToString(QScriptContext *context, QScriptEngine *)
{
    KxQuat q;
    quatFromScript(context->thisObject(), q);
    return QStringLiteral("KxQuat(%1, %2, %3, %4)").arg(q.x()).arg(q.y()).arg(q.z()).arg(q.w());
}

// The engine's own findChild() and findChildren() would wrap what they find
// without the guard of wrapHostObject().
QScriptValue findChild(QScriptContext *context, QScriptEngine *engine)
{
    QObject *object = context->thisObject().toQObject();
    if (!object)
        return context->throwError(QScriptContext::TypeError, QStringLiteral("findChild needs an object"));
    // When no child has the name, the null pointer becomes a script null.
    return KxScriptValueTypes::wrapHostObject(engine, object->findChild<QObject *>(context->argument(0).toString()));
}

QScriptValue findChildren(QScriptContext *context, QScriptEngine *engine)
{
    QObject *object = context->thisObject().toQObject();
    if (!object)
        return context->throwError(QScriptContext::TypeError, QStringLiteral("findChildren needs an object"));
    const QScriptValue filter = context->argument(0);
    QList<QObject *> found;
    // A regular expression may match anywhere in the object name, so /Tab/ finds "KxTabWidget",
    // while a string must equal the whole name. Without an argument the null QString matches all
    // descendants.
    if (filter.isRegExp()) {
        const QRegExp pattern = filter.toRegExp();
        for (QObject *child : object->findChildren<QObject *>()) {
            if (pattern.indexIn(child->objectName()) >= 0)
                found.append(child);
        }
    } else {
        found = object->findChildren<QObject *>(filter.isUndefined() ? QString() : filter.toString());
    }
    QScriptValue array = engine->newArray(quint32(found.size()));
    for (int i = 0; i < found.size(); ++i)
        array.setProperty(quint32(i), KxScriptValueTypes::wrapHostObject(engine, found[i]));
    return array;
}

// Used for each registered pointer type, so that host functions returning such a pointer go
// through wrapHostObject() as well.
template <typename T>
QScriptValue pointerToScript(QScriptEngine *engine, T *const &object)
{
    return KxScriptValueTypes::wrapHostObject(engine, object);
}

template <typename T>
void pointerFromScript(const QScriptValue &value, T *&object)
{
    // A value that is no host object, or one of another class, becomes null instead of a wrongly
    // typed pointer. Functions that take such a pointer have to expect null.
    object = qobject_cast<T *>(value.toQObject());
}

template <typename T>
void registerPointer(QScriptEngine *engine)
{
    // No prototype is passed, so a default prototype for the type has to be set after this call.
    qScriptRegisterMetaType<T *>(engine, pointerToScript<T>, pointerFromScript<T>);
}

}

namespace KxScriptValueTypes {

QScriptValue wrapHostObject(QScriptEngine *engine, QObject *object, QScriptEngine::ValueOwnership ownership)
{
    if (!object)
        return QScriptValue(QScriptValue::NullValue);
    // Scripts get no deleteLater() and cannot reach children as properties, which would wrap them
    // without these options. An existing wrapper with the same ownership and options is reused, so
    // properties a script stored on it are found again.
    return engine->newQObject(object, ownership,
                              QScriptEngine::ExcludeDeleteLater | QScriptEngine::ExcludeChildObjects
                                  | QScriptEngine::PreferExistingWrapperObject);
}

void registerTypes(QScriptEngine *engine)
{
    // Registered by name because QtScript looks up the parameter types of slots by their names.
    qRegisterMetaType<KxVec3>("KxVec3");
    qRegisterMetaType<KxQuat>("KxQuat");
    qRegisterMetaType<KxTimeRange>("KxTimeRange");

    QScriptValue vecPrototype = engine->newObject();
    vecPrototype.setProperty(QStringLiteral("toString"), engine->newFunction(vecToString));
    // Makes vecPrototype the default prototype that vecToScript() asks the engine for.
    qScriptRegisterMetaType<KxVec3>(engine, vecToScript, vecFromScript, vecPrototype);
    QScriptValue quatPrototype = engine->newObject();
    quatPrototype.setProperty(QStringLiteral("toString"), engine->newFunction(quatToString));
    qScriptRegisterMetaType<KxQuat>(engine, quatToScript, quatFromScript, quatPrototype);
    qScriptRegisterMetaType<KxTimeRange>(engine, rangeToScript, rangeFromScript);

    // The constructor shares the prototype of the converted values, so vectors that come from the
    // host also count as instanceof KxVec3.
    QScriptValue vecConstructor = engine->newFunction(constructVec, vecPrototype, 3);
    engine->globalObject().setProperty(QStringLiteral("KxVec3"), vecConstructor);
    QScriptValue quatConstructor = engine->newFunction(constructQuat, quatPrototype, 4);
    engine->globalObject().setProperty(QStringLiteral("KxQuat"), quatConstructor);

    registerPointer<KxBase>(engine);
    registerPointer<KxElement>(engine);
    registerPointer<KxNode>(engine);
    registerPointer<KxSkeleton>(engine);
    registerPointer<KxBone>(engine);
    registerPointer<KxProperty>(engine);
    registerPointer<KxFloatProperty>(engine);
    registerPointer<KxObject>(engine);
    registerPointer<KxModifier>(engine);
    registerPointer<KxMorph>(engine);
    registerPointer<KxCustomData>(engine);
    registerPointer<KxElementData>(engine);
    registerPointer<KxPane>(engine);

    // The prototype every object wrapper ends its chain with.
    QObject probe;
    QScriptValue objectPrototype = engine->newQObject(&probe).prototype();
    // Climbs until the next prototype is no longer a QObject wrapper. Functions set on the one
    // found here are inherited by the wrappers below it and take the place of the engine's own.
    while (objectPrototype.prototype().isQObject())
        objectPrototype = objectPrototype.prototype();
    objectPrototype.setProperty(QStringLiteral("findChild"), engine->newFunction(findChild, 1));
    objectPrototype.setProperty(QStringLiteral("findChildren"), engine->newFunction(findChildren, 1));
}

}
