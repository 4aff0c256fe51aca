#ifndef KXBASEPROTOTYPE_H
#define KXBASEPROTOTYPE_H

#include "kxglobal.h"

#include <QObject>
#include <QScriptable>

// Script operations every host object shares: its class and its name.
class KxBasePrototype : public QObject, protected QScriptable
{
    Q_OBJECT
public:
    explicit KxBasePrototype(QObject *parent = nullptr);

public Q_SLOTS:
    bool inherits(const QString &className) const;
    bool isA(const QString &className) const;
    QString className() const;
    QString getName() const;

protected:
    QObject *thisQObject() const;
};

#endif
