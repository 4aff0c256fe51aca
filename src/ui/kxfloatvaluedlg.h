#ifndef KXFLOATVALUEDLG_H
#define KXFLOATVALUEDLG_H

#include "kxbasicdialog.h"

#include <QPointer>

class KxFloatSlider;
class KxSwayLayer;
class KxSwayPose;

// The image-scale dialog of a dot: the canvas follows the slider while it
// moves; OK keeps the slider's value, Cancel puts back the scale the dot had
// when the dialog opened.
class KxFloatValueDlg : public KxBasicDialog
{
    Q_OBJECT
public:
    KxFloatValueDlg(KxSwayPose *pose, KxSwayLayer *layer, QWidget *parent, const QString &name);
    ~KxFloatValueDlg() override;

    KxFloatSlider *getSlider() const { return slider; }

public Q_SLOTS:
    void accept() override;
    void reject() override;

protected Q_SLOTS:
    void refreshLayer(float val);

private:
    void repaintLayer();

    KxFloatSlider *slider;
    // Not owned; guarded, because the dot or its layer may go while the
    // dialog is open.
    QPointer<KxSwayPose> pose;
    QPointer<KxSwayLayer> layer;
    double savedScale;
};

#endif
