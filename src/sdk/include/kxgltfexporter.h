#ifndef KXGLTFEXPORTER_H
#define KXGLTFEXPORTER_H

#include "kxglobal.h"
#include "kxtime.h"

#include <QByteArray>
#include <QString>

class KxSkeleton;

// Writes a figure as glTF 2.0: its bones as nodes with their rest
// transforms, its meshes (with their skins and morph targets) when it has
// any, and one animation "Sway" over the range at the time step: every
// bone's rotation, translations where keyed or moved, scales where keyed
// and the morph weights. A figure that is moved or keyed itself gets a root
// node of its own.
class KXCORE_EXPORT KxGltfExporter
{
public:
    // The figure must outlive the exporter. The range and the time step
    // start as the scene's play range and time step.
    explicit KxGltfExporter(const KxSkeleton *figure);

    void setRange(const KxTimeRange &range) { m_range = range; }
    void setTimeStep(KxTime step) { m_timeStep = step; }

    // binary: .glb; otherwise .gltf with its buffer embedded.
    bool write(QByteArray *out, bool binary);
    // .glb or .gltf by the extension; replaces the file only once it is
    // written in full.
    bool save(const QString &fileName);
    QString errorString() const { return m_error; }

    // Writes the figure of the scene's primary selection over the play range
    // at the scene's frame rate.
    static bool exportSelection(const QString &fileName, QString *error);

private:
    const KxSkeleton *m_figure;
    KxTimeRange m_range;
    KxTime m_timeStep;
    QString m_error;
};

#endif
