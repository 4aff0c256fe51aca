#ifndef KXVIEWPORT_H
#define KXVIEWPORT_H

#include "kxviewportcamera.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QVector>
#include <QHash>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>

class KxGLViewport;
class KxNode;
class KxRotateTool;
class QTimer;
class KxSkeleton;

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

    // The OpenGL view over this one, or null when the view draws with
    // QPainter alone (no OpenGL: meshes are not drawn).
    KxGLViewport *glView() const { return m_glView; }
    bool drawsMeshes() const;
    // Whether the bones of figures with a mesh are drawn over it; figures
    // without one always show theirs.
    bool showsBones() const { return m_showBones; }
    // Draws the view; underFigures runs after the floor, before the sticks
    // (the OpenGL view draws its meshes there).
    void paintView(QPainter &p, const std::function<void()> &underFigures = {});

public Q_SLOTS:
    void setTool(KxViewport::Tool tool);
    void setShowBones(bool show);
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
    // front and for picking. Plain pointers: the pieces live only during
    // one paint or one pick.
    struct Segment
    {
        KxVec3 a, b;
        KxNode *bone;  // owner of the segment
    };
    struct Joint
    {
        KxVec3 p;
        KxNode *node;
        bool figureMark;  // the figure's own place on the floor
    };
    void collect(QVector<Segment> *segments, QVector<Joint> *joints) const;
    static void dropBroken(QVector<Segment> *segments, QVector<Joint> *joints);
    void drawGrid(QPainter &p) const;
    // Redraw for a change of the scene: at most once per displayed frame.
    void scheduleRepaint();
    // Lays the OpenGL view over this one once a figure with a mesh is there.
    void useOpenGLForMeshes();
    // A joint's dot drawn once, smooth, and stamped wherever it goes.
    const QPixmap &jointSprite(const QColor &fill, double radius);

    QHash<quint64, QPixmap> m_sprites;
    // Sky and floor grid, drawn again only when the view or camera changes.
    QPixmap m_background;
    QVector<float> m_backgroundKey;
    bool hidesBonesOf(const KxSkeleton *figure) const;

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
    KxGLViewport *m_glView = nullptr;
    bool m_noOpenGL = false;
    bool m_showBones = true;
};

#endif
