/*
 * Connects script calls to the open scene and to the importers, exporters and scene file code.
 * Queries pass straight through to kxScene; setters of times, ranges and selection check the
 * script's raw arguments first and leave the scene alone when a check fails. Figure loading picks
 * its importer by the number of arguments and the kind of file, and its routes meet in
 * addFigure(), which puts the result in the scene. Failures reported as an error text become
 * script exceptions.
 */
#include "kxscenescript.h"

#include "kxaudioclip.h"
#include "kxbvhexporter.h"
#include "kxbvhimporter.h"
#include "kxfigureloader.h"
#include "kxgltfexporter.h"
#include "kxgltfimporter.h"
#include "kxnode.h"
#include "kxscene.h"
#include "kxscenefile.h"
#include "kxscriptargs.h"
#include "kxskeleton.h"

#include <QScriptContext>
#include <QScriptEngine>

KxSceneScript::KxSceneScript(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("Scene"));
}

int KxSceneScript::getNumNodes() const { return kxScene->getNumNodes(); }
KxNode *KxSceneScript::getNode(int index) const { return kxScene->getNode(index); }
KxNode *KxSceneScript::findNode(const QString &name) const { return kxScene->findNode(name); }

QScriptValue KxSceneScript::getNodes() const
{
    const QList<KxNode *> nodes = kxScene->getNodes();
    // The nodes are copied into a new script array, so later changes to the scene's node list do
    // not change it.
    QScriptValue array = engine()->newArray(quint32(nodes.size()));
    for (int i = 0; i < nodes.size(); ++i)
        array.setProperty(quint32(i), engine()->toScriptValue(nodes[i]));
    return array;
}

KxNode *KxSceneScript::getPrimarySelection() const { return kxScene->getPrimarySelection(); }

void KxSceneScript::setPrimarySelection(KxNode *node)
{
    // null or undefined clears the selection; anything else must be a node.
    const QScriptValue given = context()->argument(0);
    // The pointer alone is ambiguous: it is null for a real null and also for a value that could
    // not be converted to a node, such as a number. The raw argument tells them apart.
    if (!node && !given.isNull() && !given.isUndefined()) {
        context()->throwError(QScriptContext::TypeError, QStringLiteral("setPrimarySelection needs a node"));
        return;
    }
    // A script can hold a node that is not part of the scene, so being a node is not enough to be
    // selected.
    if (node && !kxScene->contains(node)) {
        context()->throwError(QScriptContext::ReferenceError, QStringLiteral("%1 is not in the scene").arg(node->getName()));
        return;
    }
    kxScene->setPrimarySelection(node);
}

int KxSceneScript::getTime() const { return kxScene->getTime(); }
// The time is taken from the raw script argument, because the conversion to int could hide a bad
// value.
void KxSceneScript::setTime(int)
{
    KxTime t = 0;
    if (KxScriptArgs::time(context(), 0, &t))
        kxScene->setTime(t);
}

int KxSceneScript::getTimeStep() const { return kxScene->getTimeStep(); }

void KxSceneScript::setTimeStep(int)
{
    KxTime step = 0;
    if (!KxScriptArgs::time(context(), 0, &step))
        return;
    // Frames are times divided by the step, so 0 could not serve as divisor and a negative step
    // would count backwards.
    if (step <= 0) {
        context()->throwError(QScriptContext::RangeError, QStringLiteral("the time step must be positive"));
        return;
    }
    kxScene->setTimeStep(step);
}

int KxSceneScript::getFrame() const { return kxScene->getFrame(); }

void KxSceneScript::setFrame(int)
{
    KxTime t = 0;
    // The frame is turned into ticks with the current step: at a step of 160, frame 10 is time
    // 1600.
    if (KxScriptArgs::frameTime(context(), 0, kxScene->getTimeStep(), &t))
        kxScene->setTime(t);
}

// On false the range may be half filled, as start is read before end is checked; callers must not
// use it then.
bool KxSceneScript::rangeArguments(KxTimeRange *range) const
{
    return KxScriptArgs::time(context(), 0, &range->start) && KxScriptArgs::time(context(), 1, &range->end);
}

KxTimeRange KxSceneScript::getPlayRange() const { return kxScene->getPlayRange(); }

void KxSceneScript::setPlayRange(int, int)
{
    KxTimeRange range;
    if (rangeArguments(&range))
        kxScene->setPlayRange(range);
}

KxTimeRange KxSceneScript::getAnimRange() const { return kxScene->getAnimRange(); }

void KxSceneScript::setAnimRange(int, int)
{
    KxTimeRange range;
    if (rangeArguments(&range))
        kxScene->setAnimRange(range);
}

void KxSceneScript::update() { kxScene->update(); }
void KxSceneScript::clear() { kxScene->clear(); }

KxNode *KxSceneScript::loadFigure(const QString &fileName)
{
    QString error;
    KxSkeleton *figure = KxFigureLoader::load(fileName, &error);
    return addFigure(figure, error);
}

KxNode *KxSceneScript::loadFigure(const QString &fileName, double scale)
{
    // For glTF the three-argument form takes over. The script passed only two arguments, so
    // argument 2 is undefined there and the first clip is loaded.
    if (KxGltfImporter::isGltfFile(fileName))
        return loadFigure(fileName, scale, QString());
    if (!KxBvhImporter::isBvhFile(fileName)) {
        context()->throwError(QStringLiteral("%1: a length scale applies to glTF and BVH files only").arg(fileName));
        return nullptr;
    }
    QString error;
    KxSkeleton *figure = KxBvhImporter::importFigure(fileName, scale, &error);
    return addFigure(figure, error);
}

KxNode *KxSceneScript::loadFigure(const QString &fileName, double scale, const QString &clipName)
{
    if (!KxGltfImporter::isGltfFile(fileName)) {
        context()->throwError(QStringLiteral("%1: a clip name applies to glTF files only").arg(fileName));
        return nullptr;
    }
    // Given as '' the clip is none; left out, the first.
    const QScriptValue clip = context()->argument(2);
    // A null name stands for a clip left out, a non-null empty one for no clip. A string given by
    // the script may arrive as null, so it is replaced to keep the two cases apart.
    const QString name = clip.isUndefined() ? QString() : (clipName.isNull() ? QStringLiteral("") : clipName);
    QString error;
    KxSkeleton *figure = KxGltfImporter::importFigure(fileName, scale, name, &error);
    return addFigure(figure, error);
}

KxNode *KxSceneScript::addFigure(KxSkeleton *figure, const QString &error)
{
    // A null figure is the sign of failure, and error then holds the reason to throw.
    if (!figure) {
        context()->throwError(error);
        return nullptr;
    }
    kxScene->addNode(figure);
    return figure;
}

void KxSceneScript::exportBVH(const QString &fileName)
{
    // A scale of 1 leaves the lengths as they are.
    exportBVH(fileName, 1.0);
}

void KxSceneScript::exportBVH(const QString &fileName, double scale)
{
    QString error;
    if (!KxBvhExporter::exportSelection(fileName, scale, &error))
        context()->throwError(error);
}

void KxSceneScript::exportGLTF(const QString &fileName)
{
    QString error;
    if (!KxGltfExporter::exportSelection(fileName, &error))
        context()->throwError(error);
}

void KxSceneScript::saveScene(const QString &fileName)
{
    QString error;
    if (!KxSceneFile::save(fileName, &error))
        context()->throwError(error);
}

void KxSceneScript::loadScene(const QString &fileName)
{
    QString error;
    if (!KxSceneFile::load(fileName, &error))
        context()->throwError(error);
}

bool KxSceneScript::loadAudio(const QString &fileName)
{
    QString error;
    if (!kxScene->loadAudio(fileName, &error)) {
        // throwError() does not leave the C++ function, so the return is needed; the script sees
        // the exception and not the false.
        context()->throwError(error);
        return false;
    }
    return true;
}

void KxSceneScript::removeAudio()
{
    kxScene->removeAudio();
}

bool KxSceneScript::hasAudio() const
{
    return kxScene->getAudio() != nullptr;
}

int KxSceneScript::getAudioLength() const
{
    return kxScene->getAudio() ? kxScene->getAudio()->getLength() : 0;
}

int KxSceneScript::getAudioStartFrame() const
{
    return kxScene->getAudioStartFrame();
}

void KxSceneScript::setAudioStartFrame(int frame)
{
    // The number is passed on as a frame, not turned into ticks as in setFrame().
    kxScene->setAudioStartFrame(frame);
}
