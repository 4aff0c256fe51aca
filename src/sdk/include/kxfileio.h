#ifndef KXFILEIO_H
#define KXFILEIO_H

#include "kxbase.h"
#include "kxscript.h"

// Base of the host's file filters, with the file-name helpers they share.
// Paths use '/' as separator.
class KXCORE_EXPORT KxFileIO : public KxBase
{
    Q_OBJECT
public:
    // Result codes of file operations: those of KxScript::saveToFile, which
    // preset filters return as they are. Filters may return codes of their
    // own. The negative codes tell why a save flow ended before anything was
    // written.
    enum Result {
        Success = KxScript::Saved,
        OpenFailed = KxScript::OpenFailed,
        WriteFailed = KxScript::WriteFailed,
        BadMode = KxScript::BadMode,
        TooLarge = KxScript::TooLarge,
        Cancelled = -1,  // the user backed out
        Refused = -2,    // the pre-save check said no
        NoFilter = -3    // no filter of the requested class is registered
    };

    explicit KxFileIO(const QString &description = QString(), QObject *parent = nullptr);
    ~KxFileIO() override;

    QString getDescription() const { return m_description; }
    void setDescription(const QString &description) { m_description = description; }

    // "dir/name.ext" -> "name.ext"
    static QString getShortFileName(const QString &path);
    // "dir/name.ext" -> ".ext" (with the dot; empty without an extension)
    static QString getFileExtension(const QString &path);
    // "dir/name.ext" -> "name"
    static QString getBaseFileName(const QString &path);
    // "dir/name.ext" -> "dir" (no trailing separator; empty without one)
    static QString getFilePath(const QString &path);
    // Copies through a temporary file, so a failed copy leaves dest intact.
    // With failIfExists an existing dest is kept and false returned. Copying
    // a file onto itself succeeds without touching it.
    static bool copyFile(const QString &source, const QString &dest, bool failIfExists);

    // Text for a result code, for messages to the user.
    static QString resultText(int code);

private:
    QString m_description;
};

#endif
