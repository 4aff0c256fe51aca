/*
 * Gives scripts the class and name of the QObject behind their this value. Each call looks that
 * object up afresh, so the prototype keeps no state per object. Without a QObject the queries
 * return false or an empty string instead of throwing.
 */
#include "kxbaseprototype.h"

#include <QScriptContext>
#include <QScriptValue>

KxBasePrototype::KxBasePrototype(QObject *parent) : QObject(parent)
{
}

QObject *KxBasePrototype::thisQObject() const
{
    return thisObject().toQObject();
}

void KxBasePrototype::throwNotA(const QObject *object, const char *what) const
{
    // There is no context when C++ calls the method directly, hence nowhere to throw.
    if (!context())
        return;
    const QString name = object && !object->objectName().isEmpty() ? object->objectName() : QStringLiteral("this");
    context()->throwError(QScriptContext::TypeError,
                          QStringLiteral("%1 is not a %2").arg(name, QLatin1String(what)));
}

bool KxBasePrototype::inherits(const QString &className) const
{
    QObject *object = thisQObject();
    return object && object->inherits(className.toLatin1().constData());
}

bool KxBasePrototype::isA(const QString &className) const
{
    QObject *object = thisQObject();
    // Exact class only: an object of a subclass fails here but passes inherits().
    return object && className == QLatin1String(object->metaObject()->className());
}

QString KxBasePrototype::className() const
{
    QObject *object = thisQObject();
    return object ? QString::fromLatin1(object->metaObject()->className()) : QString();
}

QString KxBasePrototype::getName() const
{
    QObject *object = thisQObject();
    return object ? object->objectName() : QString();
}
