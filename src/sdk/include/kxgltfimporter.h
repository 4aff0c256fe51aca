#ifndef KXGLTFIMPORTER_H
#define KXGLTFIMPORTER_H

#include "kxglobal.h"
#include "kxtime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class KxSkeleton;

// Reads a glTF 2.0 character (.glb, or .gltf with its buffers and images)
// into a figure. The skins' joints and their parents (every node of the
// scene when there is no skin) become bones named after the nodes, with the
// file's rest transforms as rest rotations and scales, so every control at
// its rest value is the file's rest pose. The meshes go onto the figure's
// object, their morph targets become its morphs, and one clip becomes keys
// sampled at the time step.
//
// A damaged or hostile file is refused with a message naming the file and
// the reason; no figure is returned then.
class KXCORE_EXPORT KxGltfImporter
{
public:
    KxGltfImporter();
    ~KxGltfImporter();

    // Multiplies every length. Must be finite and positive.
    void setScale(double scale) { m_scale = scale; }
    // The clip to load; without a call the first one, and an empty name
    // loads none.
    void setClipName(const QString &name) { m_clipName = name; m_clipChosen = true; }
    void setTimeStep(KxTime step) { m_timeStep = step; }
    // Skips the animation and reads only the structure (for listing clips).
    void setReadClip(bool read) { m_readClip = read; }

    bool load(const QString &fileName);
    // The bytes of a .glb or .gltf; fileName names the figure and messages,
    // and its folder is where external buffers and images are looked for.
    bool read(const QByteArray &data, const QString &fileName);
    QString errorString() const { return m_error; }

    QStringList clipNames() const { return m_clips; }
    // Frames the clip was sampled at (0 without a clip).
    int getFrameCount() const { return m_frameCount; }
    KxSkeleton *takeFigure();

    static bool isGltfFile(const QString &fileName);
    // The file's clips, or an empty list and *error set.
    static QStringList listClips(const QString &fileName, QString *error);
    // Reads a figure for the open scene at its time step; a scene without
    // a figure takes the clip's length as its play and animation ranges.
    // clipName null takes the first clip. On failure returns null, sets
    // *error and changes nothing.
    static KxSkeleton *importFigure(const QString &fileName, double scale, const QString &clipName,
                                    QString *error);
    // Puts the file's meshes and rest transforms back onto a figure read
    // from a scene file, matching bones and morphs by name.
    static bool attachMeshes(KxSkeleton *figure, const QString &fileName, double scale, QString *error);

private:
    class Builder;
    std::unique_ptr<KxSkeleton> m_figure;
    QString m_error;
    QString m_clipName;
    QStringList m_clips;
    double m_scale = 1.0;
    KxTime m_timeStep = 160;
    int m_frameCount = 0;
    bool m_clipChosen = false;
    bool m_readClip = true;
};

#endif
