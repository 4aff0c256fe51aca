#ifndef KXSWAYFILECHECK_H
#define KXSWAYFILECHECK_H

#include "kxbase.h"

#include <QCoreApplication>

class KxInFile;

// Checks the plug-in's objects make on the references of a scene file while
// it is read. A failed check refuses the whole load through the reader, so
// the open scene stays as it was.
class KxSwayFileCheck
{
    Q_DECLARE_TR_FUNCTIONS(KxSwayFileCheck)
public:
    // The referenced object as a T, or null for a null reference. A
    // reference to an object of another class refuses the load.
    template <class T>
    static T *cast(const KxInFile *file, const KxBase *holder, short id, KxBase *object)
    {
        if (!object)
            return nullptr;
        if (T *typed = qobject_cast<T *>(object))
            return typed;
        refuseCast(file, holder, id, object, T::staticMetaObject.className());
        return nullptr;
    }

    // Resolves a reference to a T: true with *target set for a T or a null
    // reference. A reference to another class refuses the load and leaves
    // *target as it was.
    template <class T>
    static bool resolve(const KxInFile *file, const KxBase *holder, short id, KxBase *object, T **target)
    {
        T *typed = cast<T>(file, holder, id, object);
        if (!typed && object)
            return false;
        *target = typed;
        return true;
    }

    // The referenced object as a T that owner now owns (claim), or null: for
    // a null reference, or when the load was refused for it.
    template <class T>
    static T *adopt(const KxInFile *file, KxBase *owner, short id, KxBase *object)
    {
        T *child = cast<T>(file, owner, id, object);
        return child && claim(file, owner, id, child) ? child : nullptr;
    }

    // Makes owner the one owner of a loaded child (its object parent). A
    // child that another list already holds refuses the load: two owners
    // would delete it twice.
    static bool claim(const KxInFile *file, KxBase *owner, short id, KxBase *child);

    // Refuses the load as damaged, naming the section.
    static void refuse(const KxInFile *file, const KxBase *holder, short id, const QString &what);

private:
    static void refuseCast(const KxInFile *file, const KxBase *holder, short id, const KxBase *object,
                           const char *expected);
};

#endif
