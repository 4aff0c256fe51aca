#ifndef KXSTRINGHELPER_H
#define KXSTRINGHELPER_H

#include "kxglobal.h"
#include "kxscript.h"

#include <QDateTime>
#include <QObject>

// `new KxStringHelper` in scripts: text helpers.
class KxStringHelper : public QObject
{
    Q_OBJECT
public:
    explicit KxStringHelper(QObject *parent = nullptr);

public Q_SLOTS:
    QString removeBlanks(const QString &text) const;
    QString trim(const QString &text) const;
    QString replace(const QString &text, const QString &before, const QString &after) const;
    // The content of a double-quoted string literal (KxScript::escapeString).
    QString escape(const QString &text) const { return KxScript::escapeString(text); }
    QString toHtml(const QString &text) const;
    // A date and time in a Qt date format such as "dddd, MMMM d yyyy h:mm ap";
    // an invalid date gives an empty text.
    QString formatDate(const QDateTime &dateTime, const QString &format) const;
};

#endif
