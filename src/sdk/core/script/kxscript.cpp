#include "kxscript.h"

#include <QFile>
#include <QSaveFile>

namespace {

const char CompressedMarker[] = "// Posewright compressed script\n";

}

KxScript::KxScript(const QString &name) : m_name(name)
{
}

void KxScript::addLine(const QString &text, int level)
{
    m_text += QString(qMax(0, level), QLatin1Char('\t'));
    m_text += text;
    m_text += QLatin1Char('\n');
}

void KxScript::addCode(const QString &text)
{
    m_text += text;
}

QString KxScript::escapeString(const QString &text)
{
    QString out;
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
        bool escape = u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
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

int KxScript::saveToFile(const QString &fileName, int mode, const QString &description) const
{
    if (mode != TextFile && mode != CompressedFile)
        return BadMode;
    QString header = QStringLiteral("// Posewright Script\n");
    if (!description.isEmpty())
        header += QStringLiteral("// %1\n").arg(QString(description).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    const QByteArray text = (header + m_text).toUtf8();
    QByteArray bytes;
    if (mode == CompressedFile)
        bytes = QByteArray(CompressedMarker) + qCompress(text);
    else
        bytes = text;

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return OpenFailed;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return WriteFailed;
    }
    return file.commit() ? int(Saved) : int(WriteFailed);
}

bool KxScript::readFile(const QString &fileName, QString *text, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: cannot open: %2").arg(fileName, file.errorString());
        return false;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("%1: cannot read: %2").arg(fileName, file.errorString());
        return false;
    }
    const QByteArray marker(CompressedMarker);
    if (bytes.startsWith(marker)) {
        bytes = qUncompress(bytes.mid(marker.size()));
        if (bytes.isEmpty()) {
            if (error)
                *error = QStringLiteral("%1: compressed script is damaged").arg(fileName);
            return false;
        }
    }
    if (text)
        *text = QString::fromUtf8(bytes);
    return true;
}
