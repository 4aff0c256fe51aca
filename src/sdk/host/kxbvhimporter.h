#ifndef KXBVHIMPORTER_H
#define KXBVHIMPORTER_H

#include "kxglobal.h"
#include "kxtime.h"

#include <QString>

#include <memory>

class KxSkeleton;
class QIODevice;

// Reads a Biovision Hierarchy (BVH) file into a figure. Each ROOT and JOINT
// becomes a bone whose origin is its OFFSET; End Sites become the bone's
// ends; the MOTION block becomes keys on the bones' controls, frame i at
// i * the time step.
//
// A joint's rotation channels are applied in the order listed, the first
// outermost (R = R1 * R2 * R3): "Zrotation Xrotation Yrotation" turns about Y
// first, then X, then Z, which is the rotation order YXZ. Position channels
// give the joint's translation from its parent, so the position controls
// hold that translation minus the OFFSET.
//
// A malformed file is refused with a message naming its line; no figure is
// returned then. The numbers are read as they stream in: memory grows with
// the keys, not with the file.
class KXCORE_EXPORT KxBvhImporter
{
public:
    KxBvhImporter();
    ~KxBvhImporter();

    // Multiplies every length (offsets and position channels). Must be
    // finite and positive.
    void setScale(double scale) { m_scale = scale; }
    double getScale() const { return m_scale; }
    // Ticks between frames; 0 (the default) takes them from Frame Time.
    void setTimeStep(KxTime step) { m_timeStep = step; }
    // The step the keys were made with, after a successful read.
    KxTime getTimeStep() const { return m_timeStep; }

    bool load(const QString &fileName);
    // fileName only names the figure and the messages.
    bool read(QIODevice *device, const QString &fileName);
    QString errorString() const { return m_error; }

    int getFrameCount() const { return m_frameCount; }
    double getFrameTime() const { return m_frameTime; }
    // The figure read last; the caller owns it.
    KxSkeleton *takeFigure();

    static bool isBvhFile(const QString &fileName);
    // Reads a figure for the open scene. When the scene has no figure yet,
    // its time step comes from the file's Frame Time and its play and
    // animation ranges from the frame count; otherwise the scene's step is
    // used and the scene is left as it is. On failure returns null, sets
    // *error and changes nothing.
    static KxSkeleton *importFigure(const QString &fileName, double scale, QString *error);

private:
    std::unique_ptr<KxSkeleton> m_figure;
    QString m_error;
    double m_scale = 1.0;
    double m_frameTime = 0.0;
    KxTime m_timeStep = 0;
    int m_frameCount = 0;
};

#endif
