/*
 * Stateless text functions for scripts; each leaves its arguments unchanged and returns the result
 * as a string.
 */
#include "kxstringhelper.h"

KxStringHelper::KxStringHelper(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("KxStringHelper"));
}

QString KxStringHelper::removeBlanks(const QString &text) const
{
    QString out;
    for (const QChar c : text) {
        // isSpace() also matches tabs and line breaks, not just the blank character.
        if (!c.isSpace())
            out += c;
    }
    return out;
}

QString KxStringHelper::trim(const QString &text) const { return text.trimmed(); }

QString KxStringHelper::replace(const QString &text, const QString &before, const QString &after) const
{
    // QString::replace() edits in place, hence the copy of the const argument.
    return QString(text).replace(before, after);
}

QString KxStringHelper::toHtml(const QString &text) const { return text.toHtmlEscaped(); }

QString KxStringHelper::formatDate(const QDateTime &dateTime, const QString &format) const
{
    return dateTime.isValid() ? dateTime.toString(format) : QString();
}
