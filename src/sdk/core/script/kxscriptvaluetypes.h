#ifndef KXSCRIPTVALUETYPES_H
#define KXSCRIPTVALUETYPES_H

#include "kxglobal.h"

#include <QScriptEngine>
#include <QScriptValue>

// Script bindings of the host's value and object pointer types.
namespace KxScriptValueTypes {

// Registers KxVec3 and KxQuat as script values (objects with x, y, z (, w)
// number properties) with their global constructors `KxVec3(x, y, z)` and
// `KxQuat(x, y, z, w)` (components in storage order; no arguments give the
// identity), KxTimeRange as { start, end }, and the host's object pointer
// types with conversions that give null for an object of another class.
void registerTypes(QScriptEngine *engine);

// Wraps an object the host owns (or a script binding the engine owns):
// scripts cannot delete it, and its children are not reachable by name, as
// they would be wrapped without that guard. Null becomes null.
QScriptValue wrapHostObject(QScriptEngine *engine, QObject *object,
                            QScriptEngine::ValueOwnership ownership = QScriptEngine::QtOwnership);

}

#endif
