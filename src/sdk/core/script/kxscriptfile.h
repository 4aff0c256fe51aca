#ifndef KXSCRIPTFILE_H
#define KXSCRIPTFILE_H

#include "kxglobal.h"

#include <QDateTime>
#include <QObject>

// `new KxFile(path)` in scripts: facts about a file, for dialogs that
// describe the running script.
class KxScriptFile : public QObject
{
    Q_OBJECT
public:
    explicit KxScriptFile(const QString &path = QString(), QObject *parent = nullptr);

public Q_SLOTS:
    QString getPath() const { return m_path; }
    // "dir/name.ext" -> "name.ext", "name", "ext", "dir"
    QString fileName() const;
    QString baseName() const;
    QString extension() const;
    QString dirPath() const;
    QString absoluteFilePath() const;
    bool exists() const;
    double size() const;
    QDateTime created() const;
    QDateTime lastModified() const;
    // The version written in the file's header ("// Version: 1.2"), or an
    // empty text.
    QString version() const;

private:
    QString m_path;
};

#endif
