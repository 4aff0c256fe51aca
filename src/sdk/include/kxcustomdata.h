#ifndef KXCUSTOMDATA_H
#define KXCUSTOMDATA_H

#include "kxbase.h"

// Named piece of data that a plug-in can attach to the scene.
class KXCORE_EXPORT KxCustomData : public KxBase
{
    Q_OBJECT
public:
    explicit KxCustomData(const QString &name = QString(), QObject *parent = nullptr);
    ~KxCustomData() override;

    QString getName() const { return objectName(); }
};

#endif
