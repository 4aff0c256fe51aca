#ifndef KXSCENESCRIPT_H
#define KXSCENESCRIPT_H

#include "kxglobal.h"
#include "kxtime.h"

#include <QObject>
#include <QScriptValue>
#include <QScriptable>

class KxNode;
class KxSkeleton;

// The global `Scene` of scripts: the open scene's nodes, selection, time
// and ranges. Times are in ticks; frames are times divided by the time step.
class KxSceneScript : public QObject, protected QScriptable
{
    Q_OBJECT
public:
    explicit KxSceneScript(QObject *parent = nullptr);

public Q_SLOTS:
    int getNumNodes() const;
    KxNode *getNode(int index) const;
    KxNode *findNode(const QString &name) const;
    QScriptValue getNodes() const;
    KxNode *getPrimarySelection() const;
    void setPrimarySelection(KxNode *node);

    int getTime() const;
    void setTime(int time);
    int getTimeStep() const;
    void setTimeStep(int step);
    int getFrame() const;
    void setFrame(int frame);
    KxTimeRange getPlayRange() const;
    void setPlayRange(int start, int end);
    KxTimeRange getAnimRange() const;
    void setAnimRange(int start, int end);

    void update();
    void clear();
    // Adds a figure from its JSON, BVH or glTF description and returns it;
    // throws a script error when the file cannot be used. The scale
    // multiplies the lengths of a BVH or glTF file; the clip names the glTF
    // animation to load (the first without it, none when empty).
    KxNode *loadFigure(const QString &fileName);
    KxNode *loadFigure(const QString &fileName, double scale);
    KxNode *loadFigure(const QString &fileName, double scale, const QString &clipName);
    // Writes the selected figure over the play range as BVH, lengths
    // multiplied by the scale; throws a script error on failure.
    void exportBVH(const QString &fileName);
    void exportBVH(const QString &fileName, double scale);
    // Writes the selected figure (skeleton, mesh and skin, and the play
    // range as one clip) as .glb or .gltf by the extension.
    void exportGLTF(const QString &fileName);
    // Scene files; both throw a script error on failure.
    void saveScene(const QString &fileName);
    void loadScene(const QString &fileName);
    // The sound track: true, or a script error naming the file and reason
    // (the scene keeps its track then).
    bool loadAudio(const QString &fileName);
    void removeAudio();
    bool hasAudio() const;
    // The clip's length in ticks, 0 without one.
    int getAudioLength() const;
    int getAudioStartFrame() const;
    void setAudioStartFrame(int frame);

private:
    // The two times of a range call, checked.
    bool rangeArguments(KxTimeRange *range) const;
    KxNode *addFigure(KxSkeleton *figure, const QString &error);
};

#endif
