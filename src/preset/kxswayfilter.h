#ifndef KXSWAYFILTER_H
#define KXSWAYFILTER_H

#include "kxsavefilter.h"

#include <QList>

class KxNode;
class KxSwayLayer;

// Save As > Sway Preset: writes the chosen layers of the selected figure as
// a script that rebuilds them (see KxSwayPresetWriter).
class KxSwayFilter : public KxSaveFilter
{
    Q_OBJECT
public:
    // Result codes of writePreset besides those of KxScript::saveToFile.
    enum PresetResult {
        NoFigureOrPane = 97,  // nothing selected, or no Sway pane
        NoLayerGroup = 98     // the figure has no layers in the pane
    };

    KxSwayFilter();
    ~KxSwayFilter() override;

    KxOptionsFrame *createOptionsFrame() override;
    void initOptionsFrame(KxOptionsFrame *frame) override;
    QString checkBeforeSave() override;
    int writePreset(const QString &fileName, int mode, KxOptionsFrame *options) override;
    QString getResultText(int code) const override;
    QString getFileFilter() const override;

    // The primary selection, a bone standing for its figure; or null.
    static KxNode *getSelectedFigure();
    // The figure's layers a preset is made from, in their group's order:
    // with a window those of the pane's layer group; without one those the
    // figure's "SwayData" item brought from a loaded scene. Returns 0, or
    // NoFigureOrPane / NoLayerGroup when there are none to list.
    static int getFigureLayers(KxNode *figure, QList<KxSwayLayer *> *layers);
};

#endif
