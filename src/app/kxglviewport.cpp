/*
 * Draws a viewport's picture through OpenGL and decides beforehand whether OpenGL can be used at
 * all. The verdict comes from a single probe with a throwaway context, which also notes whether
 * the renderer runs on the CPU; that note sets the sample count of widgets built afterwards, so
 * the probe belongs before the first widget. A widget builds its shaders in initializeGL() and
 * paints through the viewport's own paintView(), adding the meshes in a callback. GPU objects are
 * given back with the context current, when either the context or the widget ends.
 */
#include "kxglviewport.h"

#include "kxmeshrenderer.h"
#include "kxscene.h"
#include "kxviewport.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QSurfaceFormat>

namespace {

bool s_software = false;  // Mesa's CPU renderer, where every sample costs

QSurfaceFormat viewFormat()
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    // Smooth sticks and mesh edges where a GPU pays for them.
    format.setSamples(s_software ? 0 : 4);
    return format;
}

QString findUnavailableReason()
{
    const QString known = KxGLViewport::knownUnavailableReason();
    if (!known.isEmpty())
        return known;
    QOpenGLContext context;
    // The probe itself asks for 4 samples, as s_software is still false at this point.
    context.setFormat(viewFormat());
    if (!context.create())
        return QStringLiteral("no context can be made");
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface))
        return QStringLiteral("the context cannot be made current");
    const QSurfaceFormat made = context.format();
    // A null from glGetString() becomes an empty array, which matches none of the names below and
    // so counts as a GPU.
    const QByteArray renderer(reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER)));
    s_software = renderer.contains("llvmpipe") || renderer.contains("softpipe") || renderer.contains("swrast");
    // The pairs compare major first, then minor: 2.1 counts as old, 3.0 and 3.3 do not.
    const bool old = context.isOpenGLES() || made.version() < qMakePair(3, 0);
    context.doneCurrent();
    if (old)
        return QStringLiteral("OpenGL %1.%2 is older than 3.0").arg(made.majorVersion()).arg(made.minorVersion());
    return QString();
}

}

KxGLViewport::KxGLViewport(KxViewport *view)
    : QOpenGLWidget(view), m_view(view), m_renderer(std::make_unique<KxMeshRenderer>())
{
    setObjectName(QStringLiteral("GLViewport"));
    setFormat(viewFormat());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

KxGLViewport::~KxGLViewport()
{
    releaseGL();
    // QOpenGLWidget's destructor ends the context after this one has run.
    if (context())
        disconnect(context(), nullptr, this, nullptr);
}

QString KxGLViewport::unavailableReason()
{
    // Tried once per process; later calls return the stored text even if the environment variable
    // has changed since.
    static const QString reason = findUnavailableReason();
    return reason;
}

QString KxGLViewport::knownUnavailableReason()
{
    // For a driver that misbehaves, and for tests about other things.
    if (qEnvironmentVariableIntValue("POSEWRIGHT_NO_OPENGL") != 0)
        return QStringLiteral("turned off by POSEWRIGHT_NO_OPENGL");
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return QStringLiteral("the %1 platform has none").arg(platform);
    return QString();
}

QString KxGLViewport::fallbackNotice()
{
    return tr("Viewport: no OpenGL (%1); figures are drawn as sticks.").arg(unavailableReason());
}

void KxGLViewport::releaseGL()
{
    // A widget whose context was never made comes here from the destructor with nothing to make
    // current.
    if (!m_renderer || !context())
        return;
    makeCurrent();
    m_renderer->release();
    doneCurrent();
}

void KxGLViewport::initializeGL()
{
    // The context may go before the widget (a move to another window).
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &KxGLViewport::releaseGL, Qt::UniqueConnection);
    // Runs again for each new context, so both flags are set afresh. Before the first run both are
    // false: isRendering() is already true while paintGL() still skips the meshes.
    m_ready = m_renderer->initialize();
    m_failed = !m_ready;
    if (m_failed)
        qWarning("Viewport: the mesh shaders do not run (%s); figures are drawn as sticks.",
                 qPrintable(m_renderer->error()));
}

void KxGLViewport::paintGL()
{
    QPainter painter(this);
    m_view->paintView(painter, [this, &painter] {
        if (!m_ready)
            return;
        // QPainter keeps GL state of its own; raw GL calls have to stand between this and
        // endNativePainting(), or the two would upset each other's state.
        painter.beginNativePainting();
        m_renderer->draw(m_view->camera(), size(), size() * devicePixelRatioF(), kxScene->getTime(),
                         kxScene->getPrimarySelection());
        painter.endNativePainting();
    });
}

QVector<KxVec3> KxGLViewport::captureDeformed(const KxMesh *mesh, KxNode *owner, KxTime t)
{
    // Empty until initializeGL() has succeeded, so a caller cannot take an empty result for an
    // empty mesh.
    if (!m_ready)
        return {};
    makeCurrent();
    const QVector<KxVec3> out = m_renderer->captureDeformed(mesh, owner, t);
    doneCurrent();
    return out;
}
