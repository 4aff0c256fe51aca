#ifndef KXMODIFIER_H
#define KXMODIFIER_H

#include "kxbase.h"

class KxObject;

// Something that changes an object's geometry. Owned by its object.
class KXCORE_EXPORT KxModifier : public KxBase
{
    Q_OBJECT
public:
    explicit KxModifier(const QString &name = QString(), QObject *parent = nullptr);
    ~KxModifier() override;

    QString getName() const { return objectName(); }
    KxObject *getObject() const { return m_object; }

private:
    friend class KxObject;
    KxObject *m_object = nullptr;
};

#endif
