#ifndef KXINFILE_H
#define KXINFILE_H

#include "kxglobal.h"
#include "kxvec3.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class KxBase;
class QBuffer;
class QDataStream;

// The scene file being read. While an object's loadSection() runs, the
// read operations take values from that section; reading past its end
// yields zero values (and readPointer() a non-zero result) but does not fail
// the load. References read with readPointer() are handed to the object's
// setPointer() once every object of the file exists.
class KXCORE_EXPORT KxInFile
{
public:
    struct Reference
    {
        KxBase *object;  // the object whose section held the reference
        short id;        // that section's id
        short index;     // the index written beside the reference
        qint32 target;   // number of the referenced object in the file, -1 for none
    };

    explicit KxInFile(const QString &fileName = QString(), int version = 0);
    ~KxInFile();

    bool readBool();
    int readInt();
    float readFloat();
    double readDouble();
    // Reads up to count doubles into array; returns how many were read.
    int readDoubles(double *array, int count);
    KxVec3 readVec();
    QString readString();
    // Reads one reference. Returns 0 when one was read, non-zero at the end
    // of the section.
    int readPointer();

    short getSectionId() const { return short(m_id); }
    int bytesLeft() const;
    bool atSectionEnd() const { return bytesLeft() <= 0; }

    // Makes the load fail with this message; the scene stays as it was.
    // Objects call it from any of their load operations.
    void reportError(const QString &message) const;
    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    QStringList warnings() const { return m_warnings; }

    QString getFileName() const { return m_fileName; }
    int getVersion() const { return m_version; }

    // Used by the scene-file reader around each loadSection() call.
    void beginSection(KxBase *object, short id, const QByteArray &content);
    void endSection();
    QVector<Reference> takeReferences();

private:
    Q_DISABLE_COPY(KxInFile)
    bool take(int bytes);

    QString m_fileName;
    int m_version;
    KxBase *m_object = nullptr;
    quint16 m_id = 0;
    QByteArray m_content;
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QDataStream> m_stream;
    bool m_overrun = false;
    QVector<Reference> m_references;
    QStringList m_warnings;
    mutable QString m_error;
};

#endif
