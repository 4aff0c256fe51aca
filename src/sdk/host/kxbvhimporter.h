#ifndef KXBVHIMPORTER_H
#define KXBVHIMPORTER_H

#include "kxglobal.h"
#include "kxtime.h"

#include <QString>

#include <functional>
#include <memory>

class KxSkeleton;
class QIODevice;

// Reads a Biovision Hierarchy (BVH) file into a figure. Each ROOT and JOINT
// becomes a bone whose origin is its OFFSET; End Sites become the bone's
// ends; the MOTION block becomes keys on the bones' controls, frame i at
// round(i * Frame Time) ticks, so a clip keeps its own clock however long.
//
// A joint's rotation channels are applied in the order listed, the first
// outermost (R = R1 * R2 * R3): "Zrotation Xrotation Yrotation" turns about Y
// first, then X, then Z, which is the rotation order YXZ. Position channels
// give the joint's translation from its parent, so the position controls
// hold that translation minus the OFFSET.
//
// Comment lines after the frames may give a joint's own name where BVH
// could not hold it ("# sway name Left_Arm Left%20Arm") and the rest place
// of a joint written at OFFSET 0 0 0 ("# sway rest Hips 0 1 0"); the
// exporter writes them.
//
// A malformed file is refused with a message naming its line; no figure is
// returned then. The whole file is read before any bone is made.
class KXCORE_EXPORT KxBvhImporter
{
public:
    enum : int { MaxJoints = 10000 };
    static constexpr double MinFrameTime = 1.0 / KxTicksPerSecond;
    static constexpr double MaxFrameTime = 60.0;
    static constexpr double MaxResampledKeys = 64.0 * 1024 * 1024;

    // Given the bytes read and the file's size (-1 when unknown); returning
    // false cancels the read.
    using ProgressHandler = std::function<bool(qint64 done, qint64 total)>;

    // How a file's frames meet a scene that has its own frame rate.
    enum RateChoice {
        FileRate,     // keys at the file's Frame Time, which the scene takes
        SceneFrames,  // file frame i on scene frame i (the clip's speed changes)
        Resample      // keys on the scene's frames over the clip's length
    };

    KxBvhImporter();
    ~KxBvhImporter();

    // Multiplies every length (offsets and position channels). Must be
    // finite and positive.
    void setScale(double scale) { m_scale = scale; }
    double getScale() const { return m_scale; }
    // Ticks between frames; 0 (the default) takes them from Frame Time.
    void setTimeStep(KxTime step);
    // Seconds between the keys of frames i and i + 1; 0 takes Frame Time.
    void setKeyFrameTime(double seconds) { m_keyFrameTime = seconds; }
    // When positive, keys every this many seconds over the clip instead,
    // values between the file's frames.
    void setResampleFrameTime(double seconds) { m_resampleFrameTime = seconds; }
    // The step of the keys, rounded to ticks, after a successful read.
    KxTime getTimeStep() const;
    // Reads the hierarchy, the frame count and Frame Time, and no frames:
    // for a look at the figure.
    void setHierarchyOnly(bool only) { m_hierarchyOnly = only; }
    void setProgressHandler(const ProgressHandler &handler) { m_progress = handler; }

    bool load(const QString &fileName);
    // fileName only names the figure and the messages.
    bool read(QIODevice *device, const QString &fileName);
    QString errorString() const { return m_error; }
    // After a read: how the file's timing could not be kept, or empty.
    QString getTimingNote() const { return m_note; }

    int getFrameCount() const { return m_frameCount; }
    double getFrameTime() const { return m_frameTime; }
    // The figure read last; the caller owns it.
    KxSkeleton *takeFigure();

    static bool isBvhFile(const QString &fileName);
    static bool sceneHasFigure();
    // Reads a figure for the open scene. When the scene has no figure yet,
    // it takes the file's Frame Time as its frame rate and the frame count
    // as its play and animation ranges; otherwise the keys go on the
    // scene's frames and the scene is left as it is. On failure returns
    // null, sets *error and changes nothing.
    static KxSkeleton *importFigure(const QString &fileName, double scale, QString *error);
    // The same with the choice made: FileRate sets the scene's frame rate to
    // the file's (and, for a first figure, its ranges). *note gets the
    // timing note.
    static KxSkeleton *importFigure(const QString &fileName, double scale, RateChoice choice, QString *error,
                                    QString *note = nullptr, const ProgressHandler &progress = ProgressHandler());

private:
    std::unique_ptr<KxSkeleton> m_figure;
    QString m_error;
    QString m_note;
    ProgressHandler m_progress;
    double m_scale = 1.0;
    double m_frameTime = 0.0;
    double m_keyFrameTime = 0.0;
    double m_resampleFrameTime = 0.0;
    bool m_hierarchyOnly = false;
    int m_frameCount = 0;
};

#endif
