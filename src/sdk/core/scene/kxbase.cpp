#include "kxbase.h"

KxBase::KxBase(QObject *parent, const QString &name)
    : QObject(parent)
{
    if (!name.isEmpty())
        setObjectName(name);
}

KxBase::~KxBase() = default;

// The base class keeps nothing in scene files: every operation does nothing.
void KxBase::loadSection(KxInFile *, short) {}
void KxBase::postLoadFile(const KxInFile *) {}
void KxBase::setPointer(const KxInFile *, short, short, KxBase *) {}
void KxBase::save(KxOutFile *) const {}
