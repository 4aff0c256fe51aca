#ifndef KXOUTFILE_H
#define KXOUTFILE_H

#include "kxglobal.h"
#include "kxvec3.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class KxBase;
class QBuffer;
class QDataStream;

// Writes the sections of one object into a scene file. A section has a
// 16-bit id and holds any sequence of values; the reader hands each section
// back to the object's loadSection() with its id. A reference is written as
// the referenced object (stored once in the file, however often it is
// referenced) plus a 16-bit index that comes back in setPointer().
class KXCORE_EXPORT KxOutFile
{
public:
    // The scene-file writer makes one per object. resolve maps a referenced
    // object to its number in the file (-1 for none).
    KxOutFile(const KxBase *object, std::function<qint32(const KxBase *)> resolve);
    ~KxOutFile();

    void startSection(short id);
    void endSection();

    void writeBoolSection(short id, bool value);
    void writeIntSection(short id, int value);
    void writeStringSection(short id, const QString &value);
    void writeVecSection(short id, const KxVec3 &value);
    void writePointerSection(short id, const KxBase *object, short index);

    // Values inside an open section.
    void writeBool(bool value);
    void writeInt(int value);
    void writeFloat(float value);
    void writeDouble(double value);
    void writeVec(const KxVec3 &value);
    void writeString(const QString &value);
    void writePointer(const KxBase *object, short index);

    // Makes the save fail with this message.
    void reportError(const QString &message);
    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    // Every closed section, encoded; an open section is closed first.
    QByteArray takeSections();

private:
    Q_DISABLE_COPY(KxOutFile)
    bool checkOpen(const char *what);
    QString objectDescription() const;

    const KxBase *m_object;
    std::function<qint32(const KxBase *)> m_resolve;
    QByteArray m_sections;
    QByteArray m_current;
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QDataStream> m_stream;
    quint16 m_id = 0;
    bool m_open = false;
    QString m_error;
};

#endif
