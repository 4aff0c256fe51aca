/*
 * Decodes one section of a scene file at a time on behalf of the object it belongs to.
 * beginSection() wraps the section's bytes in a stream, the read calls consume values in the order
 * they were written, and endSection() drops the stream again. Value reads first ask take() whether
 * enough bytes remain, and yield zero, false or an empty value if not. References are only
 * collected here, to be fetched with takeReferences() once every object exists.
 */
#include "kxinfile.h"

#include "kxbase.h"
#include "kxfileencoding.h"

#include <QBuffer>
#include <QDataStream>
#include <QDebug>

using namespace KxFileEncoding;

KxInFile::KxInFile(const QString &fileName, int version) : m_fileName(fileName), m_version(version)
{
}

KxInFile::~KxInFile() = default;

void KxInFile::beginSection(KxBase *object, short id, const QByteArray &content)
{
    // The old stream and buffer work on m_content, so they have to go before it is replaced.
    endSection();
    m_object = object;
    m_id = quint16(id);
    m_content = content;
    m_buffer.reset(new QBuffer(&m_content));
    m_buffer->open(QIODevice::ReadOnly);
    m_stream.reset(new QDataStream(m_buffer.get()));
    m_stream->setVersion(QDataStream::Qt_5_15);
    m_overrun = false;
}

void KxInFile::endSection()
{
    m_stream.reset();
    m_buffer.reset();
    m_content.clear();
    m_object = nullptr;
}

int KxInFile::bytesLeft() const
{
    return m_buffer ? int(m_buffer->bytesAvailable()) : 0;
}

bool KxInFile::take(int bytes)
{
    if (m_stream && bytesLeft() >= bytes)
        return true;
    // An overrun warns once per section and leaves m_error alone, so an object that reads more
    // than was stored gets default values and the load goes on.
    if (!m_overrun) {
        m_overrun = true;
        const QString who = m_object ? QString::fromLatin1(m_object->metaObject()->className()) : QStringLiteral("object");
        const QString message = QStringLiteral("%1 read past the end of section %2").arg(who).arg(m_id);
        m_warnings.append(message);
        qWarning().noquote() << message;
    }
    return false;
}

bool KxInFile::readBool()
{
    if (!take(1))
        return false;
    quint8 v = 0;
    *m_stream >> v;
    return v != 0;
}

int KxInFile::readInt()
{
    if (!take(4))
        return 0;
    qint32 v = 0;
    *m_stream >> v;
    return v;
}

float KxInFile::readFloat()
{
    return take(4) ? getFloat(*m_stream) : 0.0f;
}

double KxInFile::readDouble()
{
    return take(8) ? getDouble(*m_stream) : 0.0;
}

// With 20 bytes left and a count of 3, two doubles are read, take() records an overrun for the
// third, and 2 is returned.
int KxInFile::readDoubles(double *array, int count)
{
    int read = 0;
    while (array && read < count && take(8))
        array[read++] = getDouble(*m_stream);
    return read;
}

KxVec3 KxInFile::readVec()
{
    return take(12) ? getVec(*m_stream) : KxVec3();
}

QString KxInFile::readString()
{
    if (!take(4))
        return QString();
    const QString text = getString(*m_stream);
    if (m_stream->status() != QDataStream::Ok) {
        // A length beyond the section: the rest of the section is unusable.
        m_buffer->seek(m_buffer->size());
        m_stream->resetStatus();
        // Nothing is left after the seek, so this fails on purpose and records the overrun.
        take(1);
    }
    return text;
}

int KxInFile::readPointer()
{
    // The end of a section is the normal way a list of references ends, so
    // it is not an overrun.
    if (!m_stream || bytesLeft() < 6)
        return 1;
    qint32 target = -1;
    qint16 index = 0;
    *m_stream >> target >> index;
    m_references.append(Reference{m_object, short(m_id), index, target});
    return 0;
}

void KxInFile::reportError(const QString &message) const
{
    if (m_error.isEmpty())
        m_error = message.isEmpty() ? QStringLiteral("unspecified error") : message;
}

QVector<KxInFile::Reference> KxInFile::takeReferences()
{
    QVector<Reference> list;
    list.swap(m_references);
    return list;
}
