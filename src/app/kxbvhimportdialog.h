#ifndef KXBVHIMPORTDIALOG_H
#define KXBVHIMPORTDIALOG_H

#include "kxbvhimporter.h"

#include <QDialog>

class KxSkeleton;
class QDoubleSpinBox;
class QRadioButton;

// Asks how a BVH file joins a scene that already has a figure: the length
// scale (guessed from the heights of the two figures, so that a file in
// centimetres meets a figure in metres) and whether the clip is resampled
// to the scene's frame rate or the scene takes the file's.
class KxBvhImportDialog : public QDialog
{
    Q_OBJECT
public:
    // fileFigure is the file's hierarchy read at scale 1, fileFrameTime its
    // Frame Time (0 without motion); sceneFigure the figure to match.
    KxBvhImportDialog(const KxSkeleton *fileFigure, double fileFrameTime, const KxSkeleton *sceneFigure,
                      QWidget *parent = nullptr);

    double scale() const;
    KxBvhImporter::RateChoice rateChoice() const;

    // The height of a figure at rest, from its lowest to its highest joint
    // or end, in its own lengths.
    static double restHeight(const KxSkeleton *figure);
    // The power of ten that brings a figure of fileHeight nearest to
    // sceneHeight; 1 when either is unknown.
    static double guessScale(double fileHeight, double sceneHeight);

private:
    QDoubleSpinBox *m_scale;
    QRadioButton *m_resample;
    QRadioButton *m_takeFileRate;
};

#endif
