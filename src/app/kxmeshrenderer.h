#ifndef KXMESHRENDERER_H
#define KXMESHRENDERER_H

#include "kxmatrix4.h"
#include "kxtime.h"
#include "kxvec3.h"

#include <QHash>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QVector>

#include <memory>

class KxMesh;
class KxNode;
class KxViewportCamera;
class QOpenGLShaderProgram;

// Draws the scene's meshes with OpenGL: skinned on the GPU from the joints'
// matrices of the moment, morphed, lit and textured. Lives with one GL
// context; every call needs that context current. Meshes are uploaded on
// first sight and again when their data changes.
class KxMeshRenderer
{
public:
    KxMeshRenderer();
    ~KxMeshRenderer();

    // Compiles the shaders; false (with the reason in error()) when the
    // context cannot run them.
    bool initialize();
    QString error() const { return m_error; }

    // Draws every mesh of every visible node at time t into the bound
    // framebuffer, with depth, the selection tinted. Leaves the GL state as
    // a QPainter's native painting expects it back.
    // viewSize is in the camera's (logical) pixels, framebufferSize in the
    // device's.
    void draw(const KxViewportCamera &camera, const QSize &viewSize, const QSize &framebufferSize, KxTime t,
              const KxNode *selection);

    // What the vertex shader makes of the mesh's vertices at time t, read
    // back through transform feedback: world positions, one per vertex.
    QVector<KxVec3> captureDeformed(const KxMesh *mesh, KxNode *owner, KxTime t);

    // Releases everything held on the GPU (the context must be current).
    void release();

    // The column-major view-projection that maps world points to where the
    // camera's toScreen() puts them.
    static void viewProjection(const KxViewportCamera &camera, const QSize &viewSize, float out[16]);

private:
    struct GpuMesh;
    GpuMesh *upload(const KxMesh *mesh);
    void bindMesh(QOpenGLShaderProgram *program, GpuMesh *gpu, const KxMesh *mesh, KxNode *owner, KxTime t);
    void unbindMesh(QOpenGLShaderProgram *program);

    std::unique_ptr<QOpenGLShaderProgram> m_program;
    std::unique_ptr<QOpenGLShaderProgram> m_capture;
    QHash<const KxMesh *, GpuMesh *> m_meshes;
    unsigned int m_skinTexture = 0;
    unsigned int m_whiteTexture = 0;
    QString m_error;
};

#endif
