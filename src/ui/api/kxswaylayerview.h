#ifndef KXSWAYLAYERVIEW_H
#define KXSWAYLAYERVIEW_H

#include <QFrame>
#include <QPixmap>
#include <QPointer>

class KxSwayLayer;
class KxSwayPose;

// The canvas of one layer: its dots (with their images) over a grid and, in
// Preview and Record, the control point. It maps layer coordinates to
// pixels with a zoom and an offset, and turns mouse input into dot edits,
// control-point drags and navigation.
class KxSwayLayerView : public QFrame
{
    Q_OBJECT
public:
    KxSwayLayerView(KxSwayLayer *layer, QWidget *parent, const QString &name);
    ~KxSwayLayerView() override;

    KxSwayLayer *getLayer() const;

    void layerToWidget(float x, float y, int &px, int &py) const;
    void widgetToLayer(int px, int py, float &x, float &y) const;
    void setOffset(float x, float y);
    // Zooms about a widget pixel; a factor that is not above 0 is ignored.
    void setZoom(float z, int ax, int ay);
    void resetView();
    void fitToDots(bool zoomToo, bool center);
    // The first dot within 8 layer units (a square) of the point, or null.
    KxSwayPose *hitTest(float x, float y) const;
    // kind 0: the canvas menu, 2: the dot menu. The chosen entry's position,
    // or -1 when nothing was chosen or no menu could be built.
    int doContextMenu(QPoint pos, int kind);

    float getZoom() const { return zoom; }
    float getOffsetX() const { return offsetX; }
    float getOffsetY() const { return offsetY; }
    // Geometry read back from a scene file; a zoom that is not a positive
    // number, or an offset that is not finite, leaves the view as it is.
    void setViewState(float z, float x, float y);
    bool isControlPointDragged() const { return controlPointDragged; }
    bool isBackgroundDirty() const { return backgroundDirty; }

public Q_SLOTS:
    void refreshImage();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int currentMode() const;
    void rebuildBackground(int dotSize);

    // Guarded: a layer taken away before its view (a scene load replacing
    // a group's layers) leaves a view that ignores input.
    QPointer<KxSwayLayer> layer;
    bool handlingPress;
    bool controlPointDragged;
    bool zoomDragging;
    bool panDragging;
    float zoom;
    float zoomAtPress;
    float offsetX;
    float offsetY;
    float offsetXAtPress;
    float offsetYAtPress;
    int pressX;
    int pressY;
    QPixmap background;
    bool backgroundDirty;
};

#endif
