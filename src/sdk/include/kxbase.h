#ifndef KXBASE_H
#define KXBASE_H

#include "kxglobal.h"

#include <QObject>

class KxInFile;
class KxOutFile;

// Base of every object that can live in a scene file. The scene-file reader
// recreates an object through its class factory, feeds it its sections with
// loadSection(), resolves its references with setPointer() and finally calls
// postLoadFile() once every reference of the file is resolved.
class KXCORE_EXPORT KxBase : public QObject
{
    Q_OBJECT
public:
    explicit KxBase(QObject *parent = nullptr, const QString &name = QString());
    ~KxBase() override;

    virtual void loadSection(KxInFile *file, short id);
    virtual void postLoadFile(const KxInFile *file);
    virtual void setPointer(const KxInFile *file, short id, short index, KxBase *object);
    virtual void save(KxOutFile *file) const;
};

#endif
