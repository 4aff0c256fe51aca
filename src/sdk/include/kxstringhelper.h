#ifndef KXSTRINGHELPER_H
#define KXSTRINGHELPER_H

#include "kxglobal.h"

#include <QDateTime>
#include <QObject>

// `new KxStringHelper` in scripts: text helpers.
class KXCORE_EXPORT KxStringHelper : public QObject
{
    Q_OBJECT
public:
    explicit KxStringHelper(QObject *parent = nullptr);

    // The content of a double-quoted script string literal that reads back
    // as text: backslash and double quote get a backslash; line feed,
    // carriage return and tab become \n, \r, \t; every other control
    // character, the line and paragraph separators U+2028/U+2029 and
    // unpaired surrogates become \uXXXX, so no character can end the
    // literal or the line it stands on.
    static QString escapeForScript(const QString &text);

public Q_SLOTS:
    QString removeBlanks(const QString &text) const;
    QString trim(const QString &text) const;
    QString replace(const QString &text, const QString &before, const QString &after) const;
    QString escape(const QString &text) const { return escapeForScript(text); }
    QString toHtml(const QString &text) const;
    // A date and time in a Qt date format such as "dddd, MMMM d yyyy h:mm ap";
    // an invalid date gives an empty text.
    QString formatDate(const QDateTime &dateTime, const QString &format) const;
};

#endif
