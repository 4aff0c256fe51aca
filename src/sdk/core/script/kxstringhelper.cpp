#include "kxstringhelper.h"

KxStringHelper::KxStringHelper(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("KxStringHelper"));
}

QString KxStringHelper::escapeForScript(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else
            out += c;
    }
    return out;
}

QString KxStringHelper::removeBlanks(const QString &text) const
{
    QString out;
    for (const QChar c : text) {
        if (!c.isSpace())
            out += c;
    }
    return out;
}

QString KxStringHelper::trim(const QString &text) const { return text.trimmed(); }

QString KxStringHelper::replace(const QString &text, const QString &before, const QString &after) const
{
    return QString(text).replace(before, after);
}

QString KxStringHelper::toHtml(const QString &text) const { return text.toHtmlEscaped(); }
