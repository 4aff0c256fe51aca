/*
 * Draws one layer's dots over a grid and turns mouse input into edits, drags and view changes. One
 * zoom and one offset convert between layer units and widget pixels, so painting, hit testing and
 * dragging agree. The grid and the dots' images are cached in a pixmap that a dirty flag marks for
 * rebuilding at the next paint, while dots and control point are drawn fresh on top. A press
 * settles what the following moves do: zoom, pan, or whatever the pane's mode asks for.
 */
#include "kxswaylayerview.h"

#include "kxcontrolpoint.h"
#include "kxswaylayer.h"
#include "kxswaypane.h"
#include "kxswaypose.h"

#include "kxactionmgr.h"
#include "kxapplication.h"
#include "kxhelpmgr.h"
#include "kxmainwindow.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWheelEvent>
#include <QtDebug>

#include <algorithm>
#include <cmath>

namespace {

// The style draws and measures dots and the control point under these custom ids, so the style in
// use has to answer to the same numbers.
const QStyle::PixelMetric DotSizeMetric = QStyle::PixelMetric(QStyle::PM_CustomBase + 0x41);
const QStyle::PixelMetric ControlPointSizeMetric = QStyle::PixelMetric(QStyle::PM_CustomBase + 0x42);
const QStyle::PrimitiveElement DotPrimitive = QStyle::PrimitiveElement(QStyle::PE_CustomBase + 0x3e);
const QStyle::PrimitiveElement ControlPointPrimitive = QStyle::PrimitiveElement(QStyle::PE_CustomBase + 0x3f);

const float GridCell = 20.0f;       // layer units per grid cell
const float HitTolerance = 8.0f;    // layer units, whatever the zoom
const float DotExtent = 16.0f;      // half the square a dot without image frames
const float FitMargin = 16.0f;
const float ZoomDragRate = 0.01f;   // per pixel dragged
const float WheelRate = 0.0015f;    // per eighth of a degree

// Pixels far outside any screen are clamped, so that a dot far away (or a
// damaged coordinate) cannot overflow the conversion.
int toPixel(float v)
{
    // A power of two converts to float exactly and leaves room in an int for the small sums that
    // callers do with the result.
    const float limit = 1 << 30;
    // Written as a negation so that NaN, which fails every comparison, lands here too and becomes
    // 0.
    if (!(v > -limit))
        return v != v ? 0 : -(1 << 30);
    if (v > limit)
        return 1 << 30;
    // Truncates toward zero: 3.9 gives 3 and -3.9 gives -3.
    return int(v);
}

int toPixel(double v)
{
    return toPixel(float(v));
}

// What QPainter::initFrom() did: the widget's pen, background brush and font.
void initPainterFrom(QPainter &painter, const QWidget *widget)
{
    const QPalette &pal = widget->palette();
    painter.setPen(QPen(pal.brush(widget->foregroundRole()), 1));
    painter.setBrush(pal.brush(widget->backgroundRole()));
    painter.setFont(widget->font());
}

}

KxSwayLayerView::KxSwayLayerView(KxSwayLayer *owner, QWidget *parent, const QString &name)
    : QFrame(parent),
      layer(owner),
      handlingPress(false),
      controlPointDragged(false),
      zoomDragging(false),
      panDragging(false),
      zoom(1.0f),
      zoomAtPress(1.0f),
      offsetX(0.0f),
      offsetY(0.0f),
      offsetXAtPress(0.0f),
      offsetYAtPress(0.0f),
      pressX(0),
      pressY(0),
      backgroundDirty(true)
{
    setObjectName(name);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(2);
    // Every paint covers its whole damaged area with the cached background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (KxHelpMgr *help = kxApp->getHelpMgr())
        help->setOnlineHelp(this);
}

KxSwayLayer *KxSwayLayerView::getLayer() const
{
    return layer;
}

KxSwayLayerView::~KxSwayLayerView() = default;

// --- geometry ---------------------------------------------------------------

void KxSwayLayerView::layerToWidget(float x, float y, int &px, int &py) const
{
    // Each product is a float before it is truncated.
    const float fx = zoom * (x - offsetX);
    const float fy = zoom * (y - offsetY);
    // With zoom 2 and offset 10, layer x 25 lands on pixel 2 * (25 - 10) = 30.
    px = toPixel(fx);
    py = toPixel(fy);
}

// Reverses layerToWidget() except for the truncation: with zoom 2 and offset 10, pixel 30 gives 30
// / 2 + 10 = 25. The division relies on a zoom above zero, which setZoom() and setViewState()
// enforce.
void KxSwayLayerView::widgetToLayer(int px, int py, float &x, float &y) const
{
    x = float(px) / zoom + offsetX;
    y = float(py) / zoom + offsetY;
}

// Marks the cached background stale but asks for no repaint, so a caller that wants the change on
// screen follows with update(). Both places that change the zoom end here, which covers the zoom
// as well.
void KxSwayLayerView::setOffset(float x, float y)
{
    offsetX = x;
    offsetY = y;
    backgroundDirty = true;
}

// Changes the zoom while the layer point under pixel (ax, ay) stays where it is. From zoom 1 and
// offset 0, going to zoom 2 around pixel 100 gives the offset 100 - 100 / 2 = 50, and pixel 100
// still shows layer 100.
void KxSwayLayerView::setZoom(float z, int ax, int ay)
{
    // The negated test turns away NaN along with zero and negative values. A power that overflows
    // or shrinks to zero during a zoom therefore leaves the view as it was.
    if (!(z > 0.0f) || !std::isfinite(z))
        return;
    float lx = 0.0f;
    float ly = 0.0f;
    // The anchor must be read with the old zoom, so this comes before the assignment.
    widgetToLayer(ax, ay, lx, ly);
    zoom = z;
    setOffset(lx - float(ax) / z, ly - float(ay) / z);
}

// Takes all three values or none: one bad number leaves the present view untouched.
void KxSwayLayerView::setViewState(float z, float x, float y)
{
    if (!(z > 0.0f) || !std::isfinite(z) || !std::isfinite(x) || !std::isfinite(y))
        return;
    zoom = z;
    setOffset(x, y);
}

void KxSwayLayerView::resetView()
{
    // With the offset cleared first, the anchor at pixel 0 is layer 0 at any zoom, so setZoom()
    // computes an offset of zero again.
    setOffset(0.0f, 0.0f);
    setZoom(1.0f, 0, 0);
    update();
}

// Finds the box round all dots, then fits the zoom, the offset or both to it. Without dots there
// is no box, so the view stays as it is.
void KxSwayLayerView::fitToDots(bool zoomToo, bool center)
{
    if ((!zoomToo && !center) || !layer || layer->getNumPoses() == 0)
        return;
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    bool first = true;
    for (KxSwayPose *pose : layer->getPoses()) {
        float hw = DotExtent;
        float hh = DotExtent;
        const QPixmap &image = pose->getImagePixmap();
        if (!image.isNull()) {
            // Half the scaled size, since the dot is taken as the image's middle: 200 pixels at
            // scale 0.5 reach 50 units to each side. The absolute value keeps the extent positive
            // for a negative scale.
            hw = float(std::fabs(image.width() * pose->getImageScale()) * 0.5);
            hh = float(std::fabs(image.height() * pose->getImageScale()) * 0.5);
        }
        const float x = pose->getX();
        const float y = pose->getY();
        if (first) {
            left = x - hw;
            right = x + hw;
            top = y - hh;
            bottom = y + hh;
            first = false;
        } else {
            left = std::min(left, x - hw);
            right = std::max(right, x + hw);
            top = std::min(top, y - hh);
            bottom = std::max(bottom, y + hh);
        }
    }
    // Besides leaving a border, the margin gives the box a width and height to divide by when a
    // single dot has an image scaled to nothing.
    left -= FitMargin;
    top -= FitMargin;
    right += FitMargin;
    bottom += FitMargin;

    const float w = float(width());
    const float h = float(height());
    // The smaller ratio lets the whole box fit: a 400 by 200 widget and an 800 by 200 box give
    // min(0.5, 1) = 0.5. This precedes the centring, which divides by the new zoom.
    if (zoomToo)
        setZoom(std::min(w / (right - left), h / (bottom - top)), 0, 0);
    if (center) {
        const float cx = (left + right) * 0.5f;
        const float cy = (top + bottom) * 0.5f;
        // The offset is the layer point at the top left corner, half the visible span before the
        // centre. At zoom 0.5 a 400 pixel width shows 800 units, so a centre of 300 gives an
        // offset of -100.
        setOffset(cx - (w / zoom) * 0.5f, cy - (h / zoom) * 0.5f);
    }
    refreshImage();
    update();
}

// Tests a square of 8 layer units to each side of the dot's centre, so at zoom 2 it reaches 16
// pixels. Where squares overlap, the dot that comes first in the layer's list wins.
KxSwayPose *KxSwayLayerView::hitTest(float x, float y) const
{
    if (!layer)
        return nullptr;
    for (KxSwayPose *pose : layer->getPoses()) {
        if (std::fabs(pose->getX() - x) <= HitTolerance && std::fabs(pose->getY() - y) <= HitTolerance)
            return pose;
    }
    return nullptr;
}

// The rebuild waits for the next paint, so several calls in a row cost one rebuild.
void KxSwayLayerView::refreshImage()
{
    backgroundDirty = true;
}

int KxSwayLayerView::currentMode() const
{
    // Without a layer or a pane the view behaves as in edit mode.
    KxSwayPane *pane = layer ? layer->getPane() : nullptr;
    return pane ? pane->mode() : KxSwayPane::EditMode;
}

// --- painting ---------------------------------------------------------------

void KxSwayLayerView::rebuildBackground(int dotSize)
{
    const int w = width();
    const int h = height();
    // A null pixmap tells paintEvent() that there is nothing to draw.
    if (w <= 0 || h <= 0) {
        background = QPixmap();
        return;
    }
    const QColor base = palette().color(backgroundRole());
    // The pixmap is allocated anew only for a new size; panning and zooming just refill it.
    if (background.size() != QSize(w, h))
        background = QPixmap(w, h);
    background.fill(base.lighter(120));

    QPainter painter(&background);
    initPainterFrom(painter, this);
    painter.setPen(QPen(base.darker(130), 0, Qt::SolidLine));

    // Keeps lines at least a pixel apart. At zoom 0.01 a cell would be 0.2 pixels, and the loops
    // below would draw each pixel row five times.
    const float s = std::max(zoom * GridCell, 1.0f);
    int ox = 0;
    int oy = 0;
    layerToWidget(0.0f, 0.0f, ox, oy);
    // The first line at or just before the top and left edges; fmod rather
    // than stepping, which would take forever far from the origin.
    auto firstLine = [s](float g) {
        // fmod() takes the sign of its first argument. With s = 20, a g of 50 gives 10 and then
        // -10, and a g of -50 gives -10 and then 10; both stay in step with the layer's origin.
        float r = std::fmod(g, s);
        if (g < 0.0f && r < 0.0f)
            r += s;
        else if (g > 0.0f && r > 0.0f)
            r -= s;
        return r;
    };
    const float gx = firstLine(float(ox));
    const float gy = firstLine(float(oy));
    // The position advances as a float and is cut only for drawing, so errors do not add up: cells
    // of 6.5 pixels from 0 give lines at 0, 6, 13 and 19.
    for (float y = gy; y < float(h - 1); y += s)
        painter.drawLine(0, int(y), w - 1, int(y));
    for (float x = gx; x < float(w - 1); x += s)
        painter.drawLine(int(x), 0, int(x), h - 1);

    if (layer) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // The images are part of the cache, so a change to a dot's place, image or scale shows
        // only once the background is marked stale.
        for (KxSwayPose *pose : layer->getPoses()) {
            const QPixmap &image = pose->getImagePixmap();
            if (image.isNull())
                continue;
            int px = 0;
            int py = 0;
            layerToWidget(pose->getX(), pose->getY(), px, py);
            const int iw = toPixel(image.width() * double(zoom) * pose->getImageScale());
            const int ih = toPixel(image.height() * double(zoom) * pose->getImageScale());
            // Skips an image shrunk below one pixel, which truncates to 0, and one with a negative
            // scale.
            if (iw <= 0 || ih <= 0)
                continue;
            painter.drawPixmap(QRect(px - dotSize / 2 - iw / 2, py - dotSize / 2 - ih / 2, iw, ih), image);
        }
    }
}

// Rebuilds the cache if it is stale, then layers the background, the dots, the control point
// outside edit mode and finally the frame, so that no dot covers the frame.
void KxSwayLayerView::paintEvent(QPaintEvent *event)
{
    QStyle *st = style();
    const int c = st->pixelMetric(ControlPointSizeMetric);
    const int d = st->pixelMetric(DotSizeMetric);

    if (backgroundDirty) {
        rebuildBackground(d);
        backgroundDirty = false;
    }
    if (background.isNull())
        return;

    // The widget's backing store is already an off-screen picture that
    // reaches the screen only for the damaged area, so painting into it
    // directly saves a full-size copy into a second buffer and back.
    const QRect damaged = event->rect();
    QPainter painter(this);
    initPainterFrom(painter, this);
    // Source and target are the same rectangle because the pixmap has the widget's size, which
    // resizeEvent() ensures by marking it stale.
    painter.drawPixmap(damaged, background, damaged);

    const int mode = currentMode();
    const bool live = mode != KxSwayPane::EditMode;
    if (layer) {
        const KxSwayPose *selected = layer->getSelectedPose();
        // One option for all dots: only its rectangle and state change.
        QStyleOption option(1, QStyleOption::SO_Default);
        for (KxSwayPose *pose : layer->getPoses()) {
            int px = 0;
            int py = 0;
            layerToWidget(pose->getX(), pose->getY(), px, py);
            const QPoint topLeft(px - d / 2, py - d / 2);
            // A QRect made from two points includes both corners, hence the -1 for a square of
            // exactly d pixels.
            option.rect = QRect(topLeft, QPoint(topLeft.x() + d - 1, topLeft.y() + d - 1));
            // The same state means different things by mode: State_Selected marks a disabled dot
            // outside edit mode and the selected dot within it.
            if (live)
                option.state = pose->isDisabled() ? QStyle::State_Selected : QStyle::State_Active;
            else
                option.state = pose == selected ? QStyle::State_Selected : QStyle::State_None;
            st->drawPrimitive(DotPrimitive, &option, &painter, nullptr);
        }
        if (live) {
            const KxControlPoint *control = layer->getControlPoint();
            int qx = 0;
            int qy = 0;
            layerToWidget(control->x, control->y, qx, qy);
            QRect r(0, 0, c, c);
            r.moveCenter(QPoint(qx - 1, qy - 1));
            QStyleOption cpOption;
            cpOption.initFrom(this);
            cpOption.rect = r;
            cpOption.state = QStyle::State_None;
            st->drawPrimitive(ControlPointPrimitive, &cpOption, &painter, this);
        }
    }
    drawFrame(&painter);
}

void KxSwayLayerView::resizeEvent(QResizeEvent *event)
{
    backgroundDirty = true;
    QWidget::resizeEvent(event);
}

// --- mouse ------------------------------------------------------------------

void KxSwayLayerView::mousePressEvent(QMouseEvent *event)
{
    // Press, move and release all need a layer with a node; the wheel does not.
    if (!layer || !layer->getNode())
        return;
    // The held state is the keyboard's; which button is held besides the
    // pressed one does not matter here.
    const Qt::KeyboardModifiers keys = event->modifiers();
    const QPoint pos = event->pos();
    float lx = 0.0f;
    float ly = 0.0f;
    widgetToLayer(pos.x(), pos.y(), lx, ly);

    // Control is tested before the button, so it zooms with any of them and wins over Alt.
    if (keys & Qt::ControlModifier) {
        zoomDragging = true;
        pressX = pos.x();
        pressY = pos.y();
        zoomAtPress = zoom;
        return;
    }
    if ((keys & Qt::AltModifier) || event->button() == Qt::MiddleButton) {
        panDragging = true;
        pressX = pos.x();
        pressY = pos.y();
        // Moves are measured from these values rather than from the previous move, so rounding
        // does not build up during a drag.
        offsetXAtPress = offsetX;
        offsetYAtPress = offsetY;
        return;
    }

    const bool right = event->button() == Qt::RightButton;
    // A menu command may delete the layer and this view while the menu runs.
    QPointer<KxSwayLayerView> self(this);
    if (currentMode() == KxSwayPane::EditMode) {
        // While this is set mouseMoveEvent() returns at once, so moves delivered during the menu's
        // event loop cannot drag the dot.
        handlingPress = true;
        KxSwayPose *dot = hitTest(lx, ly);
        if (dot) {
            // A guarded pointer, since a menu command may delete the dot that was selected before.
            QPointer<KxSwayPose> previous = layer->getSelectedPose();
            // Comes before the menu, which looks at the selected dot to decide on its entries.
            layer->setSelectedPose(dot);
            update();
            if (right) {
                const int chosen = doContextMenu(event->globalPos(), 2);
                if (!self || !layer)
                    return;
                // Nothing was chosen, so the right click should not have changed the selection.
                if (chosen == -1) {
                    layer->setSelectedPose(previous);
                    update();
                }
            } else if (keys & Qt::ShiftModifier) {
                layer->setPose(dot);
            } else {
                dot->applyToScene();
            }
        } else if (right) {
            doContextMenu(event->globalPos(), 0);
            if (!self)
                return;
        } else {
            // The new dot sits on whole layer units: 12.7 becomes 12.
            layer->addPose(int(lx), int(ly));
        }
        handlingPress = false;
        return;
    }

    // Nothing in this branch uses the view once the menu has returned, so it needs no check of the
    // guard.
    if (right) {
        if (KxSwayPose *dot = hitTest(lx, ly)) {
            layer->setSelectedPose(dot);
            doContextMenu(event->globalPos(), 2);
        } else {
            doContextMenu(event->globalPos(), 0);
        }
        return;
    }
    // Fewer than two dots start nothing.
    if (layer->startDrag(lx, ly))
        update();
}

void KxSwayLayerView::mouseMoveEvent(QMouseEvent *event)
{
    if (!layer || !layer->getNode() || handlingPress)
        return;
    const QPoint pos = event->pos();
    float lx = 0.0f;
    float ly = 0.0f;
    widgetToLayer(pos.x(), pos.y(), lx, ly);

    if (zoomDragging) {
        // Each 100 pixels downward double the zoom, as 100 * 0.01 = 1 and 2 to the power 1 is 2;
        // 100 upward halve it. Going back to the press height restores the zoom.
        const float f = std::pow(2.0f, float(pos.y() - pressY) * ZoomDragRate);
        setZoom(zoomAtPress * f, toPixel(width() * 0.5f), toPixel(height() * 0.5f));
        update();
    } else if (panDragging) {
        // The offset falls as the pointer moves right, so the content follows it: 50 pixels at
        // zoom 2 are 25 layer units.
        setOffset(offsetXAtPress - float(pos.x() - pressX) / zoom, offsetYAtPress - float(pos.y() - pressY) / zoom);
        update();
    } else if (currentMode() != KxSwayPane::EditMode) {
        // While this is set the pane does not let time changes or undo steps move the control
        // point away from the pointer.
        controlPointDragged = true;
        KxControlPoint *control = layer->getControlPoint();
        control->x = lx;
        control->y = ly;
        update();
    } else {
        // The press selected or added this dot. Moves with the right button held are left out, as
        // that button belongs to the menu.
        KxSwayPose *selected = layer->getSelectedPose();
        // Moving the dot marks the background stale through poseChanged().
        if (!(event->buttons() & Qt::RightButton) && selected)
            selected->setPosition(lx, ly);
        update();
    }
}

void KxSwayLayerView::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    if (!layer || !layer->getNode())
        return;
    zoomDragging = false;
    panDragging = false;
    // Edit mode starts no drag in the layer, so there is none to end.
    if (currentMode() == KxSwayPane::EditMode)
        return;
    controlPointDragged = false;
    // Ends only a drag that its press started.
    layer->endDrag();
}

void KxSwayLayerView::wheelEvent(QWheelEvent *event)
{
    // The larger of the two deltas: a sideways notch (tilted wheel, or a
    // wheel with Shift held) zooms too.
    const QPoint angle = event->angleDelta();
    const int delta = std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y();
    // A usual notch of 120 gives 2 to the power -0.18, about 0.88, so turning the wheel away zooms
    // out; the opposite notch gives about 1.13.
    const float f = std::pow(2.0f, -float(delta) * WheelRate);
    setZoom(zoom * f, toPixel(width() * 0.5f), toPixel(height() * 0.5f));
    update();
}

// --- context menu -----------------------------------------------------------

int KxSwayLayerView::doContextMenu(QPoint pos, int kind)
{
    // Returns the chosen entry's index in the menu, separators counted, or -1 if nothing was
    // chosen or shown. Kind 0 is the menu for empty ground and kind 2 the one for a dot; another
    // kind gives an empty menu and so -1.
    KxMainWindow *window = kxApp->getInterface();
    KxActionMgr *actions = window ? window->getActionMgr() : nullptr;
    if (!actions) {
        qWarning("No Action Manager found in KxSwayLayerView::doContextMenu()");
        return -1;
    }
    // The menu is a child of the view and dies with it if a command deletes the view; the guarded
    // pointer then turns null.
    QPointer<QMenu> menu = new QMenu(this);
    if (kind == 0) {
        actions->addActionToMenu(QStringLiteral("KxSwayZoomToFitAction"), menu);
        actions->addActionToMenu(QStringLiteral("KxSwayCenterViewAction"), menu);
        actions->addActionToMenu(QStringLiteral("KxSwayResetViewAction"), menu);
        menu->addSeparator();
        actions->addActionToMenu(QStringLiteral("KxSwayAddLayerAction"), menu);
        actions->addActionToMenu(QStringLiteral("KxSwayDeleteLayerAction"), menu);
        actions->addActionToMenu(QStringLiteral("KxSwayRenameLayerAction"), menu);
        actions->addActionToMenu(QStringLiteral("KxSwayClearLayerAction"), menu);
    } else if (kind == 2) {
        KxSwayPane *pane = layer ? layer->getPane() : nullptr;
        if (pane && pane->mode() == KxSwayPane::EditMode) {
            actions->addActionToMenu(QStringLiteral("KxSwayDeletePoseAction"), menu);
            actions->addActionToMenu(QStringLiteral("KxSwayUpdatePoseAction"), menu);
            actions->addActionToMenu(QStringLiteral("KxSwayDisablePoseAction"), menu);
            menu->addSeparator();
            actions->addActionToMenu(QStringLiteral("KxSwayAssignImageAction"), menu);
            // A pane was found through the layer, so the layer is known to exist here.
            KxSwayPose *selected = layer->getSelectedPose();
            if (selected && !selected->getImagePixmap().isNull())
                actions->addActionToMenu(QStringLiteral("KxSwayImageScaleAction"), menu);
        } else {
            actions->addActionToMenu(QStringLiteral("KxSwayDisablePoseAction"), menu);
        }
    }

    int id = -1;
    // A menu of separators only offers nothing to choose.
    bool offersAction = false;
    for (QAction *action : menu->actions())
        offersAction = offersAction || !action->isSeparator();
    if (offersAction) {
        // Opens with the first entry at the given position. The view may be gone when this
        // returns, so the lines after it use local variables only.
        QAction *chosen = menu->exec(pos, menu->actions().value(0));
        if (menu && chosen)
            id = menu->actions().indexOf(chosen);
    }
    // If the menu is gone already, data() is null and the delete does nothing.
    delete menu.data();
    return id;
}
