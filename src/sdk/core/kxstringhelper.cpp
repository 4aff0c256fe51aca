/*
 * Offers text and date helpers that leave their arguments unchanged and return new strings. Most
 * of them wrap a Qt call; the escaping for script string literals is done here, character by
 * character.
 */
#include "kxstringhelper.h"

KxStringHelper::KxStringHelper(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("KxStringHelper"));
}

QString KxStringHelper::escapeForScript(const QString &text)
{
    QString out;
    // Room for one extra character in eight; text with more escapes still works, as the string
    // grows.
    out.reserve(text.size() + text.size() / 8);
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        switch (u) {
        case '\\':
            out += QLatin1String("\\\\");
            continue;
        case '"':
            out += QLatin1String("\\\"");
            continue;
        case '\n':
            out += QLatin1String("\\n");
            continue;
        case '\r':
            out += QLatin1String("\\r");
            continue;
        case '\t':
            out += QLatin1String("\\t");
            continue;
        default:
            break;
        }
        // Besides control characters, U+2028 and U+2029 are escaped because older JavaScript
        // treats them as line ends, which would break a string literal.
        bool escape = u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
        // A complete pair is copied as it is, and ++i skips its second half so that it is not then
        // taken for a lone one.
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        // A lone half of a pair cannot be written as UTF-8.
        if (c.isSurrogate())
            escape = true;
        if (escape)
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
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

QString KxStringHelper::formatDate(const QDateTime &dateTime, const QString &format) const
{
    return dateTime.isValid() ? dateTime.toString(format) : QString();
}
