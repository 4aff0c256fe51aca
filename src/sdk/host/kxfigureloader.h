#ifndef KXFIGURELOADER_H
#define KXFIGURELOADER_H

#include "kxglobal.h"

#include <QString>

class KxSkeleton;

// Builds a figure from its JSON description (see data/README.md), or from a
// BVH or glTF file by its extension (see KxBvhImporter::importFigure and
// KxGltfImporter::importFigure). Returns
// null and sets *error (naming the file and what is wrong) when the file
// cannot be read or is malformed; nothing half-built is returned. The caller
// owns the figure and normally adds it to the scene.
class KXCORE_EXPORT KxFigureLoader
{
public:
    static KxSkeleton *load(const QString &fileName, QString *error);
    static KxSkeleton *fromJson(const QByteArray &json, const QString &fileName, QString *error);
};

#endif
