/*
 * Declares a pane whose mode and recording options are read and set through slots, which makes
 * them callable by name through Qt's meta-object system, with a change signal for each option but
 * none for the mode.
 */
#ifndef KXSWAYPANE_H
#define KXSWAYPANE_H

#include "kxpane.h"

class QButtonGroup;
class QGroupBox;
class QRadioButton;

// The plug-in's pane: it holds the mode that steers a layer's drags and the
// three recording options.
class KxSwayPane : public KxPane
{
    Q_OBJECT
public:
    enum SwayMode { EditMode = 0, PreviewMode = 1, RecordMode = 2 };
    Q_ENUM(SwayMode)

    explicit KxSwayPane(QWidget *parent = nullptr);
    ~KxSwayPane() override;

Q_SIGNALS:
    void playAudioChanged(bool onOff);
    void fillFramesChanged(bool onOff);
    void extendFramesChanged(bool onOff);

public Q_SLOTS:
    bool playAudio();
    void setPlayAudio(bool onOff);
    bool fillFrames();
    void setFillFrames(bool onOff);
    bool extendFrames();
    void setExtendFrames(bool onOff);
    SwayMode mode();
    // Takes a plain int, so a caller can also pass numbers outside SwayMode's 0 to 2.
    void setMode(int mode);

private:
    QGroupBox *modeGroup;
    QButtonGroup *modeButtons;
    QRadioButton *editButton;
    QRadioButton *previewButton;
    QRadioButton *recordButton;
    bool playAudioOn = true;
    bool fillFramesOn = true;
    bool extendFramesOn = true;
};

#endif
