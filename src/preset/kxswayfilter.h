#ifndef KXSWAYFILTER_H
#define KXSWAYFILTER_H

#include "kxsavefilter.h"

class KxNode;
class KxSwayPane;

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
    // The pane of class "KxSwayPane" in the main window, or null.
    static KxSwayPane *findPane();
};

#endif
