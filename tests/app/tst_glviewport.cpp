// The OpenGL viewport under a real X server with Mesa: skinned and morphed
// meshes drawn where the CPU deformation puts them, picking and the Rotate
// tool on the mesh, framing, repaint and the window's screenshot.

#include "kxappwindow.h"
#include "kxbone.h"
#include "kxfloatproperty.h"
#include "kxglviewport.h"
#include "kxmesh.h"
#include "kxmorph.h"
#include "kxobject.h"
#include "kxscene.h"
#include "kxskeleton.h"
#include "kxtestmesh.h"
#include "kxtestsupport.h"
#include "kxundostack.h"
#include "kxviewport.h"

#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// Pixels that differ between the two pictures.
QImage difference(const QImage &with, const QImage &without)
{
    // The mask is 255 where the pictures differ and 0 elsewhere. Both pictures must have the same
    // size, since the second is read at the first one's coordinates.
    QImage mask(with.size(), QImage::Format_Grayscale8);
    // A new QImage has undefined contents, so the mask has to be cleared before single pixels are
    // set.
    mask.fill(0);
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                mask.setPixel(x, y, 0xffffffff);
    return mask;
}

// Tells whether the mask has a pixel in the 3 by 3 block around the point. For (10.7, 4.2) it
// looks at columns 9 to 11 and rows 3 to 5. The slack is for points on the outline, whose own
// pixel may just miss being covered; valid() leaves out places beyond the image.
bool maskNear(const QImage &mask, const QPointF &p)
{
    const int cx = int(std::floor(p.x())), cy = int(std::floor(p.y()));
    for (int y = cy - 1; y <= cy + 1; ++y)
        for (int x = cx - 1; x <= cx + 1; ++x)
            if (mask.valid(x, y) && qGray(mask.pixel(x, y)) > 0)
                return true;
    return false;
}

QRectF maskBounds(const QImage &mask)
{
    // The start values are inside out, so the first pixel found sets all four; x1 still at -1
    // afterwards means that there was none.
    int x0 = mask.width(), y0 = mask.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if (qGray(mask.pixel(x, y)) > 0) {
                x0 = qMin(x0, x), y0 = qMin(y0, y), x1 = qMax(x1, x), y1 = qMax(y1, y);
            }
    // The right and bottom edges lie past the last pixel, so a single pixel at (3, 2) gives a
    // rectangle from (3, 2) to (4, 3). An empty mask gives a null rectangle.
    return x1 < 0 ? QRectF() : QRectF(QPointF(x0, y0), QPointF(x1 + 1, y1 + 1));
}


}

// Each test, and each data row, gets a fresh window and a fresh skinned arm from init(), while the
// scene and the undo stack are global and are emptied by cleanup(). The arm isn't in the scene
// until showArm() puts it there, so a test can change or replace the mesh first. Most checks work
// out a point with deformedAt(), turn it into a pixel with pixelOf(), and then click there or read
// the colour.
class TestGLViewport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void drawsWhereCpuSkinningPuts_data();
    void drawsWhereCpuSkinningPuts();
    void clickOnMeshSelectsHeaviestBone_data();
    void clickOnMeshSelectsHeaviestBone();
    void realClickThroughTheXServer();
    void rotateToolTurnsBonePickedOnMesh();
    void textureShows();
    void frameIncludesTheMesh();
    void damagedMeshesDrawSafely();
    void repaintsOnTheEventLoopAndScreenshotShowsMesh();
    void fallsBackWithoutOpenGL();

private:
    bool showArm();
    QImage render();
    QPointF pixelOf(const KxVec3 &world) const;
    KxVec3 deformedAt(float x, float side) const;

    KxAppWindow *m_window = nullptr;
    KxTestArm m_arm;
};

void TestGLViewport::init()
{
    m_window = new KxAppWindow;
    m_window->resize(1000, 700);
    m_arm = KxTestSupport::makeSkinnedArm();
}

void TestGLViewport::cleanup()
{
    // A figure that never got into the scene, as when a test doesn't call showArm(), has to be
    // deleted here. One that did is left to clear(); deleting it here as well would free it twice.
    if (!kxScene->getNodes().contains(m_arm.figure))
        delete m_arm.figure;
    kxUndoStack->setClean();
    kxScene->clear();
    kxScene->setTime(0);
    delete m_window;
    m_window = nullptr;
    // Drops the pointers to the old arm, so nothing stale is left for the next init() to find.
    m_arm = KxTestArm();
}

// Puts the arm into the scene, shows the window and fits the camera. It returns false if the
// window isn't exposed in time; the callers then stop with QVERIFY.
bool TestGLViewport::showArm()
{
    kxScene->addNode(m_arm.figure);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window))
        return false;
    // Framing comes after the window is exposed, when the view has its real size. A test that
    // poses the arm afterwards and needs all of it in view has to frame again.
    m_window->viewport()->frameScene();
    return true;
}

// Callers must have checked that glView() isn't null. Both pictures of a comparison pass through
// here, so they have the same format and no alpha that could make equal colours differ.
QImage TestGLViewport::render()
{
    // grabFramebuffer() paints the view at once, as the screen would.
    return m_window->viewport()->glView()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
}

// The result is in the viewport widget's coordinates. The tests use it as a mouse position and
// also as a pixel of render()'s image, so one widget unit has to be one image pixel.
QPointF TestGLViewport::pixelOf(const KxVec3 &world) const
{
    QPointF p;
    m_window->viewport()->camera().project(world, m_window->viewport()->size(), &p);
    return p;
}

// Where the CPU puts the front face's point at bind-pose x (side: -1..1
// across the tube).
KxVec3 TestGLViewport::deformedAt(float x, float side) const
{
    // Works on a copy of the mesh cut down to a single vertex, which then goes through the same
    // CPU code as the real ones. With side 0.5 the vertex is at y 1.02 and z 0.05.
    KxMesh probe = *m_arm.mesh;
    const float w = KxTestSupport::lowerWeightAt(x);
    probe.positions = {KxVec3(x, 1.0f + side * 0.04f, 0.05f)};
    probe.jointIndices = {{0, 1, 0, 0}};
    // The two weights add up to 1, shared between joints 0 and 1 as lowerWeightAt() says for this
    // x.
    probe.jointWeights = {{1.0f - w, w, 0.0f, 0.0f}};
    // The morph targets belong to the full vertex list and don't fit the single vertex, so the
    // result leaves morphs out.
    probe.morphTargets.clear();
    return probe.deformedPositions(kxScene->getTime(), m_arm.figure).first();
}

void TestGLViewport::drawsWhereCpuSkinningPuts_data()
{
    QTest::addColumn<float>("upperTurn");
    QTest::addColumn<float>("bend");
    QTest::addColumn<float>("bulge");
    QTest::addColumn<int>("rings");
    QTest::newRow("rest") << 0.0f << 0.0f << 0.0f << 11;
    QTest::newRow("elbow bent 90") << 0.0f << 90.0f << 0.0f << 11;
    QTest::newRow("shoulder and elbow") << -30.0f << 90.0f << 0.0f << 11;
    QTest::newRow("bent, morph at 1") << 0.0f << 90.0f << 1.0f << 11;
    // Enough triangles that the GPU copy is reordered in several patches.
    QTest::newRow("many rings, bent") << -30.0f << 90.0f << 0.0f << 60;
}

void TestGLViewport::drawsWhereCpuSkinningPuts()
{
    QFETCH(float, upperTurn);
    QFETCH(float, bend);
    QFETCH(float, bulge);
    QFETCH(int, rings);
    // 11 rings is what the arm from init() has, so it is kept for those rows. A replacement has to
    // be made before showArm(), while the figure is still ours to delete.
    if (rings != 11) {
        delete m_arm.figure;
        m_arm = KxTestSupport::makeSkinnedArm(rings);
    }
    QVERIFY(showArm());
    KxGLViewport *gl = m_window->viewport()->glView();
    if (!gl)
        QSKIP("no OpenGL context can be made on this display: nothing to test");
    // The bones would be drawn over the mesh and hide pixels that the comparison looks for.
    m_window->viewport()->setShowBones(false);
    m_arm.upper->getYRotControl()->setValue(upperTurn);
    m_arm.lower->getZRotControl()->setValue(bend);
    m_arm.bulge->getValueChannel()->setValue(bulge);
    // The pose has changed since showArm() framed the arm at rest, so the camera is fitted again
    // before any pixel is worked out.
    m_window->viewport()->frameScene();
    const QImage with = render();
    // Asked after render(), which has painted the view by then.
    QVERIFY(gl->isRendering());

    // The vertex shader's output, read back, against the CPU.
    const KxTime t = kxScene->getTime();
    const QVector<KxVec3> cpu = m_arm.mesh->deformedPositions(t, m_arm.figure);
    const QVector<KxVec3> gpu = gl->captureDeformed(m_arm.mesh, m_arm.figure, t);
    QCOMPARE(gpu.size(), cpu.size());
    for (int v = 0; v < cpu.size(); ++v)
        QVERIFY2((gpu.at(v) - cpu.at(v)).length() < 1e-4f, qPrintable(QString("vertex %1").arg(v)));
    if (bulge > 0.0f) {
        // The morph lifts the last ring (turned with the elbow), nothing else.
        m_arm.bulge->getValueChannel()->setValue(0.0f);
        // Reads the vertices back once more with the morph at 0. The value is set again at once,
        // because the pictures below are compared with positions computed with the morph on.
        const QVector<KxVec3> flat = gl->captureDeformed(m_arm.mesh, m_arm.figure, t);
        m_arm.bulge->getValueChannel()->setValue(bulge);
        for (int v = 0; v < cpu.size(); ++v) {
            const float moved = (gpu.at(v) - flat.at(v)).length();
            // Lengths are compared in thousandths: the last four vertices move by 0.2, which gives
            // 200, and the others by 0. A length doesn't change when the elbow turns the ring, so
            // the same number holds for the bent arm.
            QCOMPARE(qRound(moved * 1000.0f), v >= cpu.size() - 4 ? 200 : 0);
        }
    }

    // The picture: the mesh's pixels are where the CPU positions project.
    const QVector<quint32> faces = m_arm.mesh->indices;
    // Without faces the mesh draws nothing, while the camera and everything else in the view stay
    // the same. The pixels that differ between the two pictures are therefore the mesh's own.
    m_arm.mesh->indices.clear();
    const QImage without = render();
    // Put back before any check can end the test, so the mesh is whole again whatever follows.
    m_arm.mesh->indices = faces;
    const QImage mask = difference(with, without);
    QRectF projected;
    for (const KxVec3 &p : cpu) {
        const QPointF at = pixelOf(p);
        QVERIFY2(maskNear(mask, at), qPrintable(QString("no mesh at %1,%2").arg(at.x()).arg(at.y())));
        // The point is given a tiny size because QRectF::united() ignores a null rectangle, and a
        // rectangle without width and height is null.
        projected = projected.isNull() ? QRectF(at, QSizeF(0.01, 0.01)) : projected.united(QRectF(at, QSizeF(0.01, 0.01)));
    }
    const QRectF drawn = maskBounds(mask);
    QVERIFY(!drawn.isNull());
    // Drawn edges fall on whole pixels and projected ones between them: a left edge projected at
    // 100.4 may be drawn from pixel 100 or 101. The limit of 1.5 pixels allows for that and still
    // catches a misplaced mesh.
    QVERIFY2(std::abs(drawn.left() - projected.left()) <= 1.5 && std::abs(drawn.right() - projected.right()) <= 1.5
                 && std::abs(drawn.top() - projected.top()) <= 1.5
                 && std::abs(drawn.bottom() - projected.bottom()) <= 1.5,
             qPrintable(QString("drawn %1,%2 %3x%4, projected %5,%6 %7x%8")
                            .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())
                            .arg(projected.x()).arg(projected.y()).arg(projected.width()).arg(projected.height())));
    // Spaces in the row's name become dashes, so "elbow bent 90" is saved as
    // tst_glviewport-elbow-bent-90.png.
    with.save(QDir::current().filePath(QStringLiteral("tst_glviewport-%1.png").arg(QTest::currentDataTag()).replace(' ', '-')));
}

void TestGLViewport::clickOnMeshSelectsHeaviestBone_data()
{
    QTest::addColumn<float>("bend");
    QTest::addColumn<float>("x");
    QTest::addColumn<QString>("bone");
    QTest::newRow("upper arm") << 0.0f << 0.2f << "Upper";
    // This row and the next lie close to the elbow on either side, where both bones pull on the
    // skin and the one with the larger weight has to win.
    QTest::newRow("mostly upper") << 0.0f << 0.46f << "Upper";
    QTest::newRow("mostly lower") << 0.0f << 0.54f << "Lower";
    QTest::newRow("forearm bent") << 90.0f << 0.85f << "Lower";
    QTest::newRow("upper, elbow bent") << 90.0f << 0.3f << "Upper";
}

void TestGLViewport::clickOnMeshSelectsHeaviestBone()
{
    QFETCH(float, bend);
    QFETCH(float, x);
    QFETCH(QString, bone);
    QVERIFY(showArm());
    if (!m_window->viewport()->glView())
        QSKIP("no OpenGL context can be made on this display: nothing to test");
    m_window->viewport()->setShowBones(false);
    m_arm.lower->getZRotControl()->setValue(bend);
    m_window->viewport()->frameScene();
    // Cleared first, so that a selection found afterwards must come from the click.
    kxScene->setPrimarySelection(nullptr);
    // Uses the bent position, so the click lands where the skin is now and not where it was at
    // rest.
    const QPoint at = pixelOf(deformedAt(x, 0.5f)).toPoint();
    QTest::mouseClick(m_window->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(kxScene->getPrimarySelection());
    QCOMPARE(kxScene->getPrimarySelection()->getName(), bone);
    // Off the mesh: nothing.
    QTest::mouseClick(m_window->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, m_window->viewport()->height() - 5));
    QCOMPARE(kxScene->getPrimarySelection(), nullptr);
}

void TestGLViewport::realClickThroughTheXServer()
{
    QVERIFY(showArm());
    if (!m_window->viewport()->glView())
        QSKIP("no OpenGL context can be made on this display: nothing to test");
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        QSKIP("xdotool is not installed");
    // The View menu's Show Bones, as a user turns it off.
    QAction *showBones = m_window->findChild<QAction *>(QStringLiteral("ShowBonesAction"));
    QVERIFY(showBones && showBones->isChecked());
    // Triggering a checked action turns it off, which is why the check above insists that it
    // starts out checked.
    showBones->trigger();
    QVERIFY(!m_window->viewport()->showsBones());
    kxScene->setPrimarySelection(nullptr);
    // xdotool moves the pointer in screen coordinates, so the widget position has to be mapped to
    // the screen.
    const QPoint at = m_window->viewport()->mapToGlobal(pixelOf(deformedAt(0.8f, 0.3f)).toPoint());
    QProcess click;
    // Not a program of ours: no sanitizer preloads.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LD_PRELOAD"));
    click.setProcessEnvironment(env);
    click.start(xdotool, {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                          QStringLiteral("click"), QStringLiteral("1")});
    QVERIFY(click.waitForFinished(60000));
    QCOMPARE(click.exitCode(), 0);
    // The xdotool process ending doesn't mean that the window has handled the click; the event
    // still has to come through the event loop, so this keeps trying.
    QTRY_VERIFY(kxScene->getPrimarySelection() == m_arm.lower);
    m_window->grab().save(QDir::current().filePath(QStringLiteral("tst_glviewport-window.png")));
}

void TestGLViewport::rotateToolTurnsBonePickedOnMesh()
{
    QVERIFY(showArm());
    if (!m_window->viewport()->glView())
        QSKIP("no OpenGL context can be made on this display: nothing to test");
    KxViewport *view = m_window->viewport();
    view->setShowBones(false);
    view->setTool(KxViewport::RotateTool);
    kxScene->setPrimarySelection(nullptr);
    // Starts from an empty stack, so the count of 1 below means that the whole drag, picking
    // included, became one undo step.
    kxUndoStack->clear();
    const QPoint from = pixelOf(deformedAt(0.85f, 0.0f)).toPoint();
    const QPoint elbow = pixelOf(m_arm.lower->getWorldTransform().translation()).toPoint();
    // Swing the forearm up: the mouse goes to above the elbow.
    const QPoint to = elbow + QPoint(0, -(from.x() - elbow.x()));
    // Pressing on the mesh has to pick the bone and the same drag has to turn it, as nothing is
    // selected beforehand. The points in between make the pointer travel round the elbow instead
    // of jumping.
    KxTestSupport::drag(view, {from, from + QPoint(0, -5), (from + to) / 2, to});
    QCOMPARE(kxScene->getPrimarySelection(), m_arm.lower);
    QCOMPARE(kxUndoStack->count(), 1);
    QCOMPARE(m_arm.upper->getZRotControl()->getValue(), 0.0f);
    // The forearm's tip now stands above the elbow on screen.
    const QPointF tip = pixelOf(deformedAt(1.0f, 0.0f));
    // The tip may be off the vertical by less than a quarter of its height: 100 pixels above the
    // elbow it may be up to 25 to the side.
    QVERIFY2(std::abs(tip.x() - elbow.x()) < 0.25 * std::abs(tip.y() - elbow.y()) && tip.y() < elbow.y(),
             qPrintable(QString("tip %1,%2 elbow %3,%4").arg(tip.x()).arg(tip.y()).arg(elbow.x()).arg(elbow.y())));
}

void TestGLViewport::textureShows()
{
    // Green on the texture's left half, blue on its right; u runs along the
    // arm.
    QImage texture(64, 64, QImage::Format_RGB32);
    texture.fill(QColor(0, 0, 255));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 32; ++x)
            texture.setPixelColor(x, y, QColor(0, 255, 0));
    // A white base colour leaves the texture's colours as they are.
    m_arm.mesh->baseColor = Qt::white;
    m_arm.mesh->baseColorTexture = texture;
    // One coordinate for each vertex, in the same order, with u equal to the bind-pose x. So x 0.2
    // falls on texture column 12, in the green half, and x 0.8 on column 51, in the blue one.
    for (const KxVec3 &p : qAsConst(m_arm.mesh->positions))
        m_arm.mesh->texCoords.append(QVector2D(p.x(), 0.5f));
    QVERIFY(showArm());
    if (!m_window->viewport()->glView())
        QSKIP("no OpenGL context can be made on this display: nothing to test");
    m_window->viewport()->setShowBones(false);
    kxScene->setPrimarySelection(nullptr);
    const QImage picture = render();
    const QColor upper = picture.pixelColor(pixelOf(deformedAt(0.2f, 0.5f)).toPoint());
    const QColor lower = picture.pixelColor(pixelOf(deformedAt(0.8f, 0.5f)).toPoint());
    // The colours are compared by proportion, since shading changes how bright they come out; the
    // extra 40 keeps a nearly black pixel from passing.
    QVERIFY2(upper.green() > 2 * upper.red() + 40 && upper.green() > 2 * upper.blue(), qPrintable(upper.name()));
    QVERIFY2(lower.blue() > 2 * lower.red() + 40 && lower.blue() > 2 * lower.green(), qPrintable(lower.name()));
}

void TestGLViewport::frameIncludesTheMesh()
{
    // A mesh reaching four times past its bones.
    for (KxVec3 &p : m_arm.mesh->positions)
        p = KxVec3(p.x() * 4.0f, p.y(), p.z());
    QVERIFY(showArm());
    if (!m_window->viewport()->glView())
        QSKIP("no OpenGL context can be made on this display: nothing to test");
    KxViewport *view = m_window->viewport();
    view->frameScene();
    const QRectF inside(QPointF(0, 0), QSizeF(view->size()));
    for (const KxVec3 &p : m_arm.mesh->deformedPositions(kxScene->getTime(), m_arm.figure))
        QVERIFY(inside.contains(pixelOf(p)));
}

void TestGLViewport::damagedMeshesDrawSafely()
{
    // A face naming a vertex the mesh lacks and a joint the skin lacks are
    // left out, as the CPU does; a skin shorter than the vertex list is not
    // drawn at all.
    m_arm.mesh->indices << 0 << 1 << 99999;
    // Vertex 5 now names joint 7. It still has to come out of both deformations, at the same
    // place, as the comparison of all vertices below checks.
    m_arm.mesh->jointIndices[5] = {0, 7, 0, 0};
    // Copied after the damage above, so this mesh has the same faults and in addition one weight
    // too few for its vertices.
    auto *broken = new KxMesh(*m_arm.mesh);
    broken->jointWeights.removeLast();
    m_arm.figure->getObject()->addMesh(broken);
    m_arm.lower->getZRotControl()->setValue(60.0f);
    QVERIFY(showArm());
    KxGLViewport *gl = m_window->viewport()->glView();
    if (!gl)
        QSKIP("no OpenGL context can be made on this display: nothing to test");
    QVERIFY(!render().isNull());
    const KxTime t = kxScene->getTime();
    const QVector<KxVec3> cpu = m_arm.mesh->deformedPositions(t, m_arm.figure);
    const QVector<KxVec3> gpu = gl->captureDeformed(m_arm.mesh, m_arm.figure, t);
    QCOMPARE(gpu.size(), cpu.size());
    for (int v = 0; v < cpu.size(); ++v)
        QVERIFY((gpu.at(v) - cpu.at(v)).length() < 1e-4f);
    // For a mesh that can't be drawn the result is an empty list, not positions in the bind pose.
    QVERIFY(gl->captureDeformed(broken, m_arm.figure, t).isEmpty());
    m_window->viewport()->setShowBones(false);
    const QPoint at = pixelOf(deformedAt(0.2f, 0.5f)).toPoint();
    // Picking has to cope with both meshes too: the click goes past the unusable one and finds the
    // upper arm through the other.
    QTest::mouseClick(m_window->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(kxScene->getPrimarySelection(), m_arm.upper);
}

void TestGLViewport::repaintsOnTheEventLoopAndScreenshotShowsMesh()
{
    QVERIFY(showArm());
    KxGLViewport *gl = m_window->viewport()->glView();
    if (!gl)
        QSKIP("no OpenGL context can be made on this display: nothing to test");
    int frames = 0;
    // Counts frames that the window system was given. Unlike render(), which paints on demand,
    // this shows that a change reaches the screen through the event loop alone.
    connect(gl, &QOpenGLWidget::frameSwapped, this, [&frames] { ++frames; });
    // Waits for the first frame, so that the one counted after the bend isn't merely the window's
    // first painting.
    QTRY_VERIFY(frames > 0);
    const int before = frames;
    m_arm.lower->getZRotControl()->setValue(90.0f);
    kxScene->update();
    QTRY_VERIFY(frames > before);

    // The window's picture (what --screenshot writes) holds the shaded mesh
    // with the bones over it.
    kxScene->setPrimarySelection(nullptr);
    m_window->viewport()->frameScene();
    QCoreApplication::processEvents();
    const QImage shot = m_window->screenshot();
    shot.save(QDir::current().filePath(QStringLiteral("tst_glviewport-screenshot.png")));
    // The screenshot covers the whole window, menus included, while pixelOf() counts from the
    // viewport's corner.
    const QPoint offset = m_window->viewport()->mapTo(m_window, QPoint(0, 0));
    // The point lies near the edge of the tube, at side 0.8, to stay clear of the bone drawn along
    // its middle.
    const QColor mesh = shot.pixelColor(pixelOf(deformedAt(0.8f, 0.8f)).toPoint() + offset);
    QVERIFY2(mesh.red() > 2 * mesh.green() && mesh.red() > 2 * mesh.blue() && mesh.red() > 60,
             qPrintable(mesh.name()));
    // The upper arm's bone, grey over the red.
    const QPointF middle = (pixelOf(m_arm.upper->getWorldTransform().translation())
                            + pixelOf(m_arm.lower->getWorldTransform().translation())) / 2;
    const QColor bone = shot.pixelColor(middle.toPoint() + offset);
    // Grey means that all three channels are high, whereas the mesh alone would be strong in red
    // only.
    QVERIFY2(bone.red() > 150 && bone.green() > 150 && bone.blue() > 150, qPrintable(bone.name()));
}

void TestGLViewport::fallsBackWithoutOpenGL()
{
    QTemporaryDir dir;
    const QString shot = dir.filePath(QStringLiteral("shot.png"));
    KxTestSupport::PosewrightOptions options;
    options.configHome = dir.path();
    // Runs the program as a process of its own, with its configuration in the temporary directory;
    // the window and arm from init() play no part.
    const KxTestSupport::PosewrightRun run = KxTestSupport::runPosewright(
        {QStringLiteral("--figure"), KxTestSupport::dataPath(QStringLiteral("demo-figure.json")),
         QStringLiteral("--screenshot"), shot},
        options);
    QVERIFY2(run.succeeded(), qPrintable(run.failure()));
    // A --screenshot run stays quiet; the window's status bar tells.
    QVERIFY2(!run.err.contains(QStringLiteral("no OpenGL")), qPrintable(run.err));
    // Read back from the file, so a picture that was not written or can't be decoded shows up as a
    // null image.
    const QImage picture(shot);
    QVERIFY(!picture.isNull());
    picture.save(QDir::current().filePath(QStringLiteral("tst_glviewport-fallback.png")));
}

QTEST_MAIN(TestGLViewport)
#include "tst_glviewport.moc"
