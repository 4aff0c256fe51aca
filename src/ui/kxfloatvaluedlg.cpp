/*
 * Lets the user scale the picture on a dot while watching the result. Slider changes are written
 * straight into the dot and the layer's view is asked to repaint, so the dot itself carries the
 * previewed value while the dialog is open. That is why the constructor remembers the starting
 * scale, which rejecting writes back.
 */
#include "kxfloatvaluedlg.h"

#include "kxswaylayer.h"
#include "kxswaylayerview.h"
#include "kxswaypose.h"

#include "kxapplication.h"
#include "kxfloatslider.h"
#include "kxhelpmgr.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

KxFloatValueDlg::KxFloatValueDlg(KxSwayPose *dot, KxSwayLayer *owner, QWidget *parent, const QString &name)
    : KxBasicDialog(parent, name)
    , pose(dot)
    , layer(owner)
{
    auto *column = new QVBoxLayout;
    column->setSizeConstraint(QLayout::SetFixedSize);
    addLayout(column, 0);
    auto *container = new QWidget(this);
    column->addWidget(container, 0);
    auto *grid = new QGridLayout(container);
    grid->setSpacing(5);

    grid->addWidget(new QLabel(tr("Scale:"), container), 0, 0);
    slider = new KxFloatSlider(QString(), container);
    slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slider->setTextEditable(true);
    slider->setValue(pose ? float(pose->getImageScale()) : 1.0f);
    slider->setDisplayAsPercent(true);
    grid->addWidget(slider, 0, 1);
    // Connected after setValue(), so filling in the starting value does not run refreshLayer().
    connect(slider, &KxFloatSlider::valueChanged, this, &KxFloatValueDlg::refreshLayer);

    savedScale = pose ? pose->getImageScale() : 1.0;
    setWindowTitle(tr("Set Image Scale"));
    setMinimumWidth(350);
    // The dialog keeps its preferred size, and never gets narrower than 350.
    if (auto *top = qobject_cast<QBoxLayout *>(layout())) {
        const QMargins margins = top->contentsMargins();
        // SetFixedSize takes the size from the layout's hint, so the minimum width has to be built
        // into the layout too: with side margins of 9 each the strut is 332.
        top->addStrut(350 - margins.left() - margins.right());
        top->setSizeConstraint(QLayout::SetFixedSize);
    }
    if (KxHelpMgr *help = kxApp->getHelpMgr())
        help->setOnlineHelp(this);
}

KxFloatValueDlg::~KxFloatValueDlg() = default;

void KxFloatValueDlg::refreshLayer(float val)
{
    if (!pose || !layer)
        return;
    if (pose->getImagePixmap().isNull())
        return;
    // A negative slider value counts by its size: -0.5 gives a scale of 0.5.
    pose->setImageScale(std::fabs(val));
    repaintLayer();
}

void KxFloatValueDlg::accept()
{
    if (pose) {
        // Written here as well because refreshLayer() skips a dot without a picture, whose scale
        // would otherwise not be stored.
        pose->setImageScale(std::fabs(slider->value()));
        repaintLayer();
    }
    KxBasicDialog::accept();
}

void KxFloatValueDlg::reject()
{
    if (pose) {
        pose->setImageScale(savedScale);
        repaintLayer();
    }
    KxBasicDialog::reject();
}

void KxFloatValueDlg::repaintLayer()
{
    if (KxSwayLayerView *view = layer ? layer->getView() : nullptr)
        view->update();
}
