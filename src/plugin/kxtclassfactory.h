#ifndef KXTCLASSFACTORY_H
#define KXTCLASSFACTORY_H

#include "kxtcustomclassfactory.h"

// A factory that makes T with its default constructor and ignores any
// constructor argument.
template <class T>
class KxTClassFactory : public KxTCustomClassFactory<T>
{
public:
    KxTClassFactory(const KxGUID &guid, QScriptEngine::ValueOwnership ownership)
        : KxTCustomClassFactory<T>(guid, ownership)
    {
    }

    QObject *createObject() override { return new T; }
    QObject *createObject(QObject *argument) override
    {
        Q_UNUSED(argument);
        return createObject();
    }
};

#endif
