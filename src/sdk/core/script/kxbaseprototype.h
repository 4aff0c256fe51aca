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

    // The script's `this` as a T; otherwise a TypeError that names the
    // object and what it should have been, and null.
    template <typename T>
    T *thisAs(const char *what) const
    {
        QObject *object = thisQObject();
        auto *t = qobject_cast<T *>(object);
        if (!t)
            throwNotA(object, what);
        return t;
    }

private:
    void throwNotA(const QObject *object, const char *what) const;
};

#endif
