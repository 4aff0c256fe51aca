#ifndef KXSCENEFILE_H
#define KXSCENEFILE_H

#include "kxglobal.h"

#include <QByteArray>
#include <QString>

// Saves the whole open scene (figures, bones, property values and keys,
// persistent data items and every object they reference) into one binary
// file, and loads such a file back in place of the open scene.
//
// Loading builds everything aside first. A file that is truncated, damaged,
// foreign, from a newer version or that names a class no loaded plug-in
// provides is refused with a message, and the open scene stays as it was.
class KXCORE_EXPORT KxSceneFile
{
public:
    // 2: bones keep their ends. 3: nodes keep their rest transforms and
    // figures their glTF files. 4: the scene keeps its exact frame time.
    // 5: the object entries are deflated (their framing outweighed their
    // data). Every older version is still read.
    enum : quint32 { FormatVersion = 5 };
    // Files larger than this are refused before they are read, and a scene
    // that would make a larger file is not saved.
    enum : qint64 { MaxFileSize = qint64(1) << 30 };
    // The limit in force: MaxFileSize unless lowered (tests lower it to
    // reach it with small scenes).
    static qint64 maxFileSize();
    static void setMaxFileSize(qint64 bytes);

    // Writes to a temporary file and renames it over fileName only when
    // everything was written, so a failed save leaves an older file intact.
    static bool save(const QString &fileName, QString *error);
    static bool saveToData(QByteArray *data, QString *error);

    static bool load(const QString &fileName, QString *error);
    // fileName only names the data in messages. With apply false everything
    // is built, checked and thrown away; the scene is not touched.
    static bool loadFromData(const QByteArray &data, const QString &fileName, QString *error, bool apply = true);
};

#endif
