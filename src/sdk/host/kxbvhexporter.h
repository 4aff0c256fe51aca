#ifndef KXBVHEXPORTER_H
#define KXBVHEXPORTER_H

#include "kxglobal.h"
#include "kxtime.h"

#include <QString>

class KxSkeleton;
class QIODevice;

// Writes a figure and its animation as a Biovision Hierarchy (BVH) file: the
// bones with offsets from their rest positions, each with its rotation
// channels in its own rotation order (see KxBvhImporter), then one motion
// line per frame of the range with the values at that time. Root bones, and
// bones whose position is keyed, carry position channels holding their full
// place from the parent, with OFFSET 0 0 0, so that readers which add the
// OFFSET to the channels read the file as those which do not. A moved or
// animated figure node is folded into its root bones, since BVH has no place
// of its own for it. Scale controls are not written. Names BVH cannot hold
// (spaces, braces) are written as words that clash with no other; comment
// lines after the frames keep the names and rest places for the importer.
class KXCORE_EXPORT KxBvhExporter
{
public:
    // The figure must outlive the exporter. The range and the time step
    // start as the scene's play range and time step.
    explicit KxBvhExporter(const KxSkeleton *figure);

    void setRange(const KxTimeRange &range) { m_range = range; }
    KxTimeRange getRange() const { return m_range; }
    // Ticks between frames; also sets the frame time to step / ticks a second.
    void setTimeStep(KxTime step);
    KxTime getTimeStep() const { return m_timeStep; }
    // Seconds between frames, written as Frame Time; frame i is read at
    // round(i * frame time) ticks from the range's start.
    void setFrameTime(double seconds);
    double getFrameTime() const { return m_frameTime; }
    // Multiplies every length written. Must be finite and positive.
    void setScale(double scale) { m_scale = scale; }
    double getScale() const { return m_scale; }

    bool write(QIODevice *device);
    // Replaces the file only once it is written in full.
    bool save(const QString &fileName);
    QString errorString() const { return m_error; }

    // Writes the figure of the scene's primary selection over the play range
    // at the scene's frame rate.
    static bool exportSelection(const QString &fileName, double scale, QString *error);

private:
    const KxSkeleton *m_figure;
    KxTimeRange m_range;
    KxTime m_timeStep;
    double m_frameTime;
    double m_scale = 1.0;
    QString m_error;
};

#endif
