#include "kxscript.h"

#include <QFile>
#include <QSaveFile>

#include <zlib.h>

namespace {

const char CompressedMarker[] = "// Posewright compressed script\n";

qint64 s_maxScriptBytes = KxScript::MaxScriptBytes;

QString tooLargeText(const QString &fileName)
{
    return QStringLiteral("%1: the script is larger than %2 MiB").arg(fileName).arg(KxScript::maxScriptBytes() >> 20);
}

// Inflates what qCompress() wrote (a 4-byte length, then a zlib stream) in
// steps, so a stream that inflates without end stops at the limit instead
// of exhausting memory. The length in front is not trusted.
enum class Inflated { Ok, Damaged, TooLarge };
Inflated inflateScript(const QByteArray &packed, QByteArray *out)
{
    if (packed.size() < 4)
        return Inflated::Damaged;
    z_stream z = {};
    if (inflateInit(&z) != Z_OK)
        return Inflated::Damaged;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData() + 4));
    z.avail_in = uInt(packed.size() - 4);
    const int chunk = 1 << 20;
    int ret = Z_OK;
    while (ret == Z_OK) {
        const int done = out->size();
        const int room = int(qMin<qint64>(chunk, KxScript::maxScriptBytes() + 1 - done));
        out->resize(done + room);
        z.next_out = reinterpret_cast<Bytef *>(out->data() + done);
        z.avail_out = uInt(room);
        ret = inflate(&z, Z_NO_FLUSH);
        out->resize(done + room - int(z.avail_out));
        if (ret == Z_BUF_ERROR && z.avail_out == 0)
            ret = Z_OK;  // the output was full; more room comes next turn
        if (out->size() > KxScript::maxScriptBytes()) {
            inflateEnd(&z);
            return Inflated::TooLarge;
        }
    }
    inflateEnd(&z);
    return ret == Z_STREAM_END && out->size() > 0 ? Inflated::Ok : Inflated::Damaged;
}

}

qint64 KxScript::maxScriptBytes()
{
    return s_maxScriptBytes;
}

void KxScript::setMaxScriptBytes(qint64 bytes)
{
    s_maxScriptBytes = qBound<qint64>(1, bytes, MaxScriptBytes);
}

KxScript::KxScript(const QString &name) : m_name(name)
{
}

// Past the limit text is dropped and the script marked too large, so a huge
// preset is refused on saving instead of exhausting memory while built.
bool KxScript::fits(int more)
{
    if (!m_tooLarge && qint64(m_text.size()) + more > maxScriptBytes())
        m_tooLarge = true;
    return !m_tooLarge;
}

void KxScript::addLine(const QString &text, int level)
{
    if (!fits(qMax(0, level) + text.size() + 1))
        return;
    m_text += QString(qMax(0, level), QLatin1Char('\t'));
    m_text += text;
    m_text += QLatin1Char('\n');
}

void KxScript::addCode(const QString &text)
{
    if (!fits(text.size()))
        return;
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
        // The script reader drops format characters (U+FEFF, U+200B...) even
        // inside a string literal.
        bool escape = u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029
                      || c.category() == QChar::Other_Format;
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
    if (m_tooLarge)
        return TooLarge;
    const QByteArray text = header.toUtf8() + m_text.toUtf8();
    if (text.size() > maxScriptBytes())
        return TooLarge;
    QByteArray bytes;
    if (mode == CompressedFile)
        bytes = QByteArray(CompressedMarker) + qCompress(text);
    else
        bytes = text;

    // Unbuffered: a buffered QSaveFile loses a write that fails only when
    // flushed at commit(), and reports success with an empty file.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return OpenFailed;
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            file.cancelWriting();
            return WriteFailed;
        }
        done += n;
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
    if (file.size() > maxScriptBytes()) {
        if (error)
            *error = tooLargeText(fileName);
        return false;
    }
    QByteArray bytes = file.read(maxScriptBytes() + 1);
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("%1: cannot read: %2").arg(fileName, file.errorString());
        return false;
    }
    if (bytes.size() > maxScriptBytes()) {
        if (error)
            *error = tooLargeText(fileName);
        return false;
    }
    const QByteArray marker(CompressedMarker);
    if (bytes.startsWith(marker)) {
        QByteArray inflated;
        const Inflated result = inflateScript(bytes.mid(marker.size()), &inflated);
        if (result != Inflated::Ok) {
            if (error)
                *error = result == Inflated::TooLarge ? tooLargeText(fileName)
                                                      : QStringLiteral("%1: compressed script is damaged").arg(fileName);
            return false;
        }
        bytes.swap(inflated);
    }
    // Whole, so a NUL reaches the engine's check instead of ending the text.
    if (text)
        *text = QString::fromUtf8(bytes.constData(), bytes.size());
    return true;
}
