#ifndef KXFILEENCODING_H
#define KXFILEENCODING_H

#include "kxvec3.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QString>

#include <cstring>

// Byte encoding shared by the scene-file writer and reader. Floats and
// doubles travel as their bit patterns so that QDataStream's precision
// setting cannot round them; strings as a byte count and UTF-8, so that the
// reader can check the count against what is left before allocating.
namespace KxFileEncoding {

inline void putFloat(QDataStream &s, float f)
{
    quint32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    s << bits;
}

inline float getFloat(QDataStream &s)
{
    quint32 bits = 0;
    s >> bits;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline void putDouble(QDataStream &s, double d)
{
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    s << bits;
}

inline double getDouble(QDataStream &s)
{
    quint64 bits = 0;
    s >> bits;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

inline void putVec(QDataStream &s, const KxVec3 &v)
{
    putFloat(s, v.x());
    putFloat(s, v.y());
    putFloat(s, v.z());
}

inline KxVec3 getVec(QDataStream &s)
{
    const float x = getFloat(s);
    const float y = getFloat(s);
    const float z = getFloat(s);
    return KxVec3(x, y, z);
}

inline void putString(QDataStream &s, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    s << quint32(utf8.size());
    s.writeRawData(utf8.constData(), utf8.size());
}

inline qint64 bytesLeft(const QDataStream &s)
{
    return s.device() ? s.device()->bytesAvailable() : 0;
}

inline QString getString(QDataStream &s)
{
    quint32 size = 0;
    s >> size;
    if (s.status() != QDataStream::Ok)
        return QString();
    if (qint64(size) > bytesLeft(s)) {
        s.setStatus(QDataStream::ReadCorruptData);
        return QString();
    }
    QByteArray utf8(int(size), Qt::Uninitialized);
    if (s.readRawData(utf8.data(), int(size)) != int(size)) {
        s.setStatus(QDataStream::ReadPastEnd);
        return QString();
    }
    // The whole count: the QByteArray overload would stop at a NUL.
    return QString::fromUtf8(utf8.constData(), utf8.size());
}

// A count of items that take at least minItemBytes each: larger than what
// is left means the stream is damaged.
inline quint32 getCount(QDataStream &s, int minItemBytes)
{
    quint32 count = 0;
    s >> count;
    if (s.status() != QDataStream::Ok)
        return 0;
    if (qint64(count) * qMax(1, minItemBytes) > bytesLeft(s)) {
        s.setStatus(QDataStream::ReadCorruptData);
        return 0;
    }
    return count;
}

}

#endif
