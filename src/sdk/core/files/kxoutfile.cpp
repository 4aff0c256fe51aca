/*
 * Collects the sections that one object saves as a run of id, size and content records.
 * startSection() opens a scratch buffer, the write calls add values to it, and endSection()
 * appends the finished record, until takeSections() hands over the whole run. Value writes pass
 * through checkOpen(), so after the first error further values are dropped and the caller needs to
 * look at the error only once, at the end.
 */
#include "kxoutfile.h"

#include "kxbase.h"
#include "kxfileencoding.h"
#include "kxscenefile.h"

#include <QBuffer>
#include <QDataStream>

using namespace KxFileEncoding;

KxOutFile::KxOutFile(const KxBase *object, std::function<qint32(const KxBase *)> resolve)
    : m_object(object), m_resolve(std::move(resolve))
{
}

KxOutFile::~KxOutFile() = default;

QString KxOutFile::objectDescription() const
{
    return m_object ? QString::fromLatin1(m_object->metaObject()->className()) : QStringLiteral("object");
}

void KxOutFile::startSection(short id)
{
    if (m_open) {
        // Sections do not nest: the open one is closed as it stands, and the error makes the whole
        // save fail. The message needs the old m_id, so it is built before the new id is stored.
        reportError(QStringLiteral("%1 opened section %2 inside section %3")
                        .arg(objectDescription()).arg(quint16(id)).arg(m_id));
        endSection();
    }
    m_id = quint16(id);
    m_current.clear();
    m_buffer.reset(new QBuffer(&m_current));
    m_buffer->open(QIODevice::WriteOnly);
    m_stream.reset(new QDataStream(m_buffer.get()));
    m_stream->setVersion(QDataStream::Qt_5_15);
    m_open = true;
}

void KxOutFile::endSection()
{
    if (!m_open)
        return;
    // The size goes in front of the content, so the record can only be written once the content is
    // complete. A section 5 holding one bool takes 7 bytes: two for the id, four for the size 1,
    // one for the value.
    m_stream.reset();
    m_buffer.reset();
    QDataStream out(&m_sections, QIODevice::Append);
    out.setVersion(QDataStream::Qt_5_15);
    out << m_id << quint32(m_current.size());
    out.writeRawData(m_current.constData(), m_current.size());
    m_current.clear();
    m_open = false;
}

bool KxOutFile::checkOpen(const char *what)
{
    if (hasError())
        return false;
    // Checked on every value, so an object too large for a scene file is
    // refused before its sections outgrow memory.
    const qint64 limit = KxSceneFile::maxFileSize();
    if (qint64(m_sections.size()) + m_current.size() > limit) {
        reportError(QStringLiteral("the scene is too large to save: a scene file holds at most %1 MiB")
                        .arg(limit / (1024 * 1024)));
        return false;
    }
    if (m_open)
        return true;
    reportError(QStringLiteral("%1 wrote a %2 outside a section").arg(objectDescription(), QLatin1String(what)));
    return false;
}

void KxOutFile::writeBoolSection(short id, bool value)
{
    startSection(id);
    writeBool(value);
    endSection();
}

void KxOutFile::writeIntSection(short id, int value)
{
    startSection(id);
    writeInt(value);
    endSection();
}

void KxOutFile::writeStringSection(short id, const QString &value)
{
    startSection(id);
    writeString(value);
    endSection();
}

void KxOutFile::writeVecSection(short id, const KxVec3 &value)
{
    startSection(id);
    writeVec(value);
    endSection();
}

void KxOutFile::writePointerSection(short id, const KxBase *object, short index)
{
    startSection(id);
    writePointer(object, index);
    endSection();
}

void KxOutFile::writeBool(bool value)
{
    if (checkOpen("bool"))
        *m_stream << quint8(value ? 1 : 0);
}

void KxOutFile::writeInt(int value)
{
    if (checkOpen("int"))
        *m_stream << qint32(value);
}

void KxOutFile::writeFloat(float value)
{
    if (checkOpen("float"))
        putFloat(*m_stream, value);
}

void KxOutFile::writeDouble(double value)
{
    if (checkOpen("double"))
        putDouble(*m_stream, value);
}

void KxOutFile::writeVec(const KxVec3 &value)
{
    if (checkOpen("vector"))
        putVec(*m_stream, value);
}

void KxOutFile::writeString(const QString &value)
{
    if (checkOpen("string"))
        putString(*m_stream, value);
}

void KxOutFile::writePointer(const KxBase *object, short index)
{
    if (!checkOpen("reference"))
        return;
    // The resolver may number an object it has not met before, which queues it for saving. A null
    // object is stored as -1, which the reader passes on as a null pointer.
    const qint32 number = object && m_resolve ? m_resolve(object) : -1;
    *m_stream << number << qint16(index);
}

void KxOutFile::reportError(const QString &message)
{
    if (m_error.isEmpty())
        m_error = message;
}

QByteArray KxOutFile::takeSections()
{
    endSection();
    QByteArray result;
    result.swap(m_sections);
    return result;
}
