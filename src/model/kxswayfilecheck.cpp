/*
 * Turns bad references met while reading a scene file into reader errors that name the section and
 * the class holding it, and gives each accepted child its one owner.
 */
#include "kxswayfilecheck.h"

#include "kxinfile.h"

namespace {

QString classOf(const QObject *object)
{
    // The virtual metaObject() names the object's real class, not the static type of the pointer.
    return QString::fromLatin1(object->metaObject()->className());
}

}

bool KxSwayFileCheck::claim(const KxInFile *file, KxBase *owner, short id, KxBase *child)
{
    // A parent set earlier marks the child as taken: the same record in two slots of one pose
    // gives "twice", in two poses "by two owners".
    if (child->parent()) {
        refuse(file, owner, id,
               tr("%1 is listed %2").arg(classOf(child),
                                         child->parent() == owner ? tr("twice") : tr("by two owners")));
        return false;
    }
    child->setParent(owner);
    return true;
}

void KxSwayFileCheck::refuse(const KxInFile *file, const KxBase *holder, short id, const QString &what)
{
    file->reportError(tr("The file is damaged: %1 (section %2 of %3)").arg(what).arg(id).arg(classOf(holder)));
}

void KxSwayFileCheck::refuseCast(const KxInFile *file, const KxBase *holder, short id, const KxBase *object,
                                 const char *expected)
{
    file->reportError(tr("%1: section %2 of %3 refers to a %4 where a %5 belongs")
                          .arg(tr("Failure to cast KxAssertCast"))
                          .arg(id)
                          .arg(classOf(holder), classOf(object), QString::fromLatin1(expected)));
}
