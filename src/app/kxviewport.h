#ifndef KXVIEWPORT_H
#define KXVIEWPORT_H

#include "kxviewportcamera.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <memory>

class KxNode;
class KxRotateTool;
class QTimer;

// The 3D view of the scene: a floor grid and every figure as joints and
// bone segments from the world transforms, drawn with QPainter. Left drag
// orbits, middle drag (or Alt + left) pans, the wheel and right drag zoom.
// A click selects the bone under the mouse; with Shift or Ctrl, its figure;
// on empty floor, nothing. With the Rotate tool a left drag on a bone turns
// it and one on a figure moves the figure (see KxRotateTool).
class KxViewport : public QWidget
{
    Q_OBJECT
public:
    enum Tool { SelectTool, RotateTool };
    Q_ENUM(Tool)

    explicit KxViewport(QWidget *parent = nullptr);
    ~KxViewport() override;

    KxViewportCamera &camera() { return m_camera; }
    // The node drawn at that pixel (a bone, or a figure at its floor mark),
    // or null.
    KxNode *nodeAt(const QPoint &pos) const;
    // Widget position of a node's joint, for tests and tools; false when it
    // is not in view.
    bool jointPosition(KxNode *node, QPointF *pixel) const;

    QSize sizeHint() const override { return QSize(640, 480); }

    Tool tool() const { return m_tool; }
    // Paints so far, for tests and benchmarks.
    int paintCount() const { return m_paintCount; }

public Q_SLOTS:
    void setTool(KxViewport::Tool tool);
    // Aims the camera at every figure in the scene.
    void frameScene();
    void resetCamera();

Q_SIGNALS:
    void toolChanged(KxViewport::Tool tool);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // One drawn piece of a figure, in camera space, for drawing back to
    // front and for picking.
    struct Segment
    {
        KxVec3 a, b;
        QPointer<KxNode> bone;  // owner of the segment
    };
    struct Joint
    {
        KxVec3 p;
        QPointer<KxNode> node;
        bool figureMark;  // the figure's own place on the floor
    };
    void collect(QVector<Segment> *segments, QVector<Joint> *joints) const;
    static void dropBroken(QVector<Segment> *segments, QVector<Joint> *joints);
    void drawGrid(QPainter &p) const;
    // Redraw for a change of the scene: at most once per displayed frame.
    void scheduleRepaint();

    KxViewportCamera m_camera;
    QPoint m_pressPos;
    QPoint m_lastPos;
    Qt::MouseButton m_dragButton = Qt::NoButton;
    bool m_dragging = false;
    std::unique_ptr<KxRotateTool> m_rotateTool;
    Tool m_tool = SelectTool;
    bool m_toolPressed = false;  // the press went to the rotate tool
    QTimer *m_frameTimer = nullptr;
    QElapsedTimer m_sincePaint;
    int m_paintCount = 0;
    bool m_paintPending = false;
};

#endif
