/*
 * Resolves the selection to a figure, gathers its layers and has a KxSwayPresetWriter turn those
 * chosen in the options frame into a script file. The frame lists layers through the same two
 * static lookups, so the indexes in its keys fit the list built here while selection and layer
 * order stay unchanged.
 */
#include "kxswayfilter.h"

#include "kxswayelementdata.h"
#include "kxswayfilterframe.h"
#include "kxswaylayergroup.h"
#include "kxswaypane.h"
#include "kxswaypresetwriter.h"

#include "kxapplication.h"
#include "kxnode.h"
#include "kxscene.h"
#include "kxscript.h"
#include "kxskeleton.h"

KxSwayFilter::KxSwayFilter() : KxSaveFilter(QStringLiteral("Sway Preset"))
{
}

KxSwayFilter::~KxSwayFilter() = default;

KxOptionsFrame *KxSwayFilter::createOptionsFrame()
{
    return new KxSwayFilterFrame;
}

// Nothing to fill in: the frame lists the layers in its own constructor.
void KxSwayFilter::initOptionsFrame(KxOptionsFrame *)
{
}

KxNode *KxSwayFilter::getSelectedFigure()
{
    KxNode *node = kxScene->getPrimarySelection();
    if (node && node->inherits("KxBone"))
        node = node->getSkeleton();
    return node;
}

int KxSwayFilter::getFigureLayers(KxNode *figure, QList<KxSwayLayer *> *layers)
{
    if (!figure)
        return NoFigureOrPane;
    if (!kxApp->getInterface()) {
        // No pane to hand the layers to: the scene's data item still has them.
        auto *item = qobject_cast<KxSwayElementData *>(figure->findDataItem(QStringLiteral("SwayData")));
        if (!item)
            return NoLayerGroup;
        *layers = item->getLayers();
        return 0;
    }
    KxSwayPane *pane = KxSwayPane::find();
    if (!pane)
        return NoFigureOrPane;
    KxSwayLayerGroup *group = pane->getLayerGroupByNode(figure);
    if (!group)
        return NoLayerGroup;
    for (int i = 0; i < group->layerCount(); ++i)
        layers->append(group->layerAt(i));
    return 0;
}

QString KxSwayFilter::checkBeforeSave()
{
    return getSelectedFigure() ? QString() : tr("Please select an item in the scene.");
}

int KxSwayFilter::writePreset(const QString &fileName, int mode, KxOptionsFrame *)
{
    KxScript script{QString()};
    QList<KxSwayLayer *> layers;
    const int found = getFigureLayers(getSelectedFigure(), &layers);
    // Stops before a file is written; getResultText turns the code into a message.
    if (found != 0)
        return found;
    // The options argument goes unread. The keys come from the static list that the last
    // applySelection filled, so that call has to come before this one.
    KxSwayPresetWriter writer(script, layers, KxSwayFilterFrame::selectedLayerKeys());
    writer.writeLayerNames();
    writer.writeCreateLayers();
    return script.saveToFile(fileName, mode, QStringLiteral("Sway Preset"));
}

QString KxSwayFilter::getResultText(int code) const
{
    switch (code) {
    case NoFigureOrPane:
        return tr("Select a figure in the scene, and keep the Sway pane in the window.");
    case NoLayerGroup:
        return tr("The selected item has no Sway layers.");
    default:
        // Codes other than 97 and 98 get the base class's text.
        return KxSaveFilter::getResultText(code);
    }
}

QString KxSwayFilter::getFileFilter() const
{
    return tr("Sway Presets (*.js);;All files (*)");
}
