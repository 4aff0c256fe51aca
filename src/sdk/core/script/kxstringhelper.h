#ifndef KXSTRINGHELPER_H
#define KXSTRINGHELPER_H

#include "kxglobal.h"

#include <QObject>

// `new KxStringHelper` in scripts: text helpers.
class KxStringHelper : public QObject
{
    Q_OBJECT
public:
    explicit KxStringHelper(QObject *parent = nullptr);

    // A script string literal's content: backslash and double quote get a
    // backslash, a line break becomes \n.
    static QString escapeForScript(const QString &text);

public Q_SLOTS:
    QString removeBlanks(const QString &text) const;
    QString trim(const QString &text) const;
    QString replace(const QString &text, const QString &before, const QString &after) const;
    QString escape(const QString &text) const { return escapeForScript(text); }
    QString toHtml(const QString &text) const;
};

#endif
