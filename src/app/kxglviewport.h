#ifndef KXGLVIEWPORT_H
#define KXGLVIEWPORT_H

#include "kxtime.h"
#include "kxvec3.h"

#include <QOpenGLWidget>
#include <QVector>

#include <memory>

class KxMesh;
class KxMeshRenderer;
class KxNode;
class KxViewport;

// The OpenGL face of a viewport: it covers the viewport and draws the same
// view, with the meshes shaded under the sticks. Mouse and keys pass
// through to the viewport, which keeps the camera, picking and tools.
class KxGLViewport : public QOpenGLWidget
{
    Q_OBJECT
public:
    explicit KxGLViewport(KxViewport *view);
    ~KxGLViewport() override;

    // Whether this process can draw with OpenGL 3.0 or later (never on the
    // offscreen or minimal platforms).
    static bool isAvailable() { return unavailableReason().isEmpty(); }
    // Why not, in a few words; empty when it can.
    static QString unavailableReason();
    // Why not without asking the driver (the platform, or the user's
    // switch); empty when only a try can tell. Cheap: nothing is loaded.
    static QString knownUnavailableReason();
    // The one line that tells a user the viewport draws sticks only.
    static QString fallbackNotice();
    // Draws meshes: true unless the shaders failed to build (the view then
    // draws sticks only).
    bool isRendering() const { return !m_failed; }

    // The mesh's vertices as the GPU deforms them at time t, in world space.
    QVector<KxVec3> captureDeformed(const KxMesh *mesh, KxNode *owner, KxTime t);

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void releaseGL();

    KxViewport *m_view;
    std::unique_ptr<KxMeshRenderer> m_renderer;
    bool m_ready = false;
    bool m_failed = false;
};

#endif
