/*
 * Draws the scene as a floor grid, joints and sticks, and turns mouse and key input into camera
 * moves, selections or tool drags. Scene signals meet in scheduleRepaint(), whose single-shot
 * timer repaints this widget or the OpenGL view laid over it. Painting and picking both start from
 * collect() and dropBroken(), so a click tests the same pieces that are drawn. A gesture runs
 * press, move, release: press settles whether the rotate tool takes it, move feeds the tool or the
 * camera, and release ends the tool's drag or selects what nodeAt() finds.
 */
#include "kxviewport.h"
#include "kxobject.h"

#include "kxapplication.h"
#include "kxbone.h"
#include "kxglviewport.h"
#include "kxmainwindow.h"
#include "kxmeshpicker.h"
#include "kxrotatetool.h"
#include "kxscene.h"
#include "kxskeleton.h"
#include "kxundostack.h"
#include "kxviewportmgr.h"

#include <QHash>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
const int DragThreshold = 4;  // pixels before a press becomes a drag
// Pick radii are in widget pixels and exclusive. Joints reach further than sticks, and further
// than their drawn dots of 3.5 or 5 pixels, so small dots are easy to hit.
const double JointPickRadius = 8.0;
const double SegmentPickRadius = 5.0;
const float LeafLength = 0.1f;  // metres drawn past a bone without children

KxSkeleton *figureOf(KxNode *node)
{
    return node ? node->getSkeleton() : nullptr;
}
}

KxViewport::KxViewport(QWidget *parent)
    : QWidget(parent), m_rotateTool(std::make_unique<KxRotateTool>(this))
{
    setObjectName(QStringLiteral("Viewport"));
    setMinimumSize(200, 150);
    setFocusPolicy(Qt::StrongFocus);
    // paintView() covers the whole widget with the background pixmap, so Qt need not erase it
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    KxScene *scene = kxScene;
    // Sticks alone paint fastest by hand: the OpenGL view comes with the
    // first figure that has a mesh, and stays.
    connect(scene, &KxScene::nodeAdded, this, &KxViewport::useOpenGLForMeshes);
    connect(scene, &KxScene::sceneUpdated, this, &KxViewport::useOpenGLForMeshes);
    useOpenGLForMeshes();
    m_frameTimer = new QTimer(this);
    m_frameTimer->setSingleShot(true);
    connect(m_frameTimer, &QTimer::timeout, this, [this] {
        // A hidden view is painted when it shows again.
        m_paintPending = isVisible();
        if (m_glView)
            m_glView->update();
        else
            update();
    });
    // One edit may raise several of these signals; scheduleRepaint() folds them into a single
    // paint.
    auto redraw = [this] { scheduleRepaint(); };
    // Any control's value, whoever set it: a blend does not ask for a redraw.
    connect(scene, &KxScene::valuesChanged, this, redraw);
    connect(scene, &KxScene::sceneUpdated, this, redraw);
    connect(scene, &KxScene::timeChanged, this, redraw);
    connect(scene, &KxScene::primarySelectionChanged, this, redraw);
    connect(scene, &KxScene::nodeAdded, this, redraw);
    connect(scene, &KxScene::nodeRemoved, this, redraw);
    connect(scene, &KxScene::sceneCleared, this, redraw);
    // Undo and redo change values without telling the scene.
    connect(kxUndoStack, &KxUndoStack::changed, this, redraw);
    // A manipulation draws plainly while it lasts, in full again after.
    if (KxMainWindow *window = kxApp->getInterface()) {
        connect(window->getViewportMgr(), &KxViewportMgr::manipulationStarted, this, redraw);
        connect(window->getViewportMgr(), &KxViewportMgr::manipulationEnded, this, redraw);
    }
}

// Defined here and not in the header, because the unique_ptr needs the complete KxRotateTool to
// delete it.
KxViewport::~KxViewport() = default;

void KxViewport::useOpenGLForMeshes()
{
    // Either flag settles the matter for good, so the node search below runs on later scene
    // signals only while no mesh has turned up.
    if (m_glView || m_noOpenGL)
        return;
    const QList<KxNode *> nodes = kxScene->getNodes();
    const bool meshes = std::any_of(nodes.begin(), nodes.end(), [](const KxNode *node) {
        return node->getObject() && node->getObject()->getNumMeshes() > 0;
    });
    if (!meshes)
        return;
    // The driver is asked only now; the answer stands for the session.
    if (!KxGLViewport::isAvailable()) {
        m_noOpenGL = true;
        // The local variable hides the method of the same name, hence this->window(). In a
        // top-level window that is not a QMainWindow there is no status bar, and the notice is
        // dropped.
        if (auto *window = qobject_cast<QMainWindow *>(this->window()))
            window->statusBar()->showMessage(KxGLViewport::fallbackNotice(), 10000);
        return;
    }
    m_glView = new KxGLViewport(this);
    layout()->addWidget(m_glView);
    m_glView->show();
    scheduleRepaint();
}

// Asks for a paint no sooner than one frame interval after the last. The timer covers the wait,
// and m_paintPending covers the time from its timeout until paintView() runs.
void KxViewport::scheduleRepaint()
{
    // Changes until the paint that is asked for are in it.
    if (m_frameTimer->isActive() || m_paintPending)
        return;
    // The screen's frame interval from the last paint; a first change
    // after a pause is drawn at once.
    const QScreen *shown = screen();
    const qreal rate = shown && shown->refreshRate() > 1.0 ? shown->refreshRate() : 60.0;
    // At 60 Hz the interval rounds up to 17 ms. A change 5 ms after the last paint waits 12 ms;
    // one after 100 ms gives -83, which is clamped to 0 and fires on the next event loop pass.
    const qint64 interval = qint64(std::ceil(1000.0 / rate));
    const qint64 since = m_sincePaint.isValid() ? m_sincePaint.elapsed() : interval;
    m_frameTimer->start(int(qBound<qint64>(0, interval - since, interval)));
}

void KxViewport::setTool(KxViewport::Tool tool)
{
    if (tool == m_tool)
        return;
    // A drag under way ends as it stands.
    m_rotateTool->release();
    m_toolPressed = false;
    m_tool = tool;
    update();
    emit toolChanged(tool);
}

bool KxViewport::drawsMeshes() const
{
    // Having the OpenGL view is not enough: until it reports that it renders, sticks stay visible
    // and picking leaves meshes out.
    return m_glView && m_glView->isRendering();
}

void KxViewport::setShowBones(bool show)
{
    if (show == m_showBones)
        return;
    m_showBones = show;
    update();
}

bool KxViewport::hidesBonesOf(const KxSkeleton *figure) const
{
    // Bones go away only where a mesh stands in for them. Without mesh drawing the setting has no
    // effect, so a figure never vanishes from the view.
    return !m_showBones && drawsMeshes() && KxMeshPicker::hasMesh(figure);
}

// Fills both lists in camera space, in scene order; the callers sort or search them. Hidden nodes
// give nothing, and bones met in the node list are skipped because their figure supplies them
// below.
void KxViewport::collect(QVector<Segment> *segments, QVector<Joint> *joints) const
{
    const QList<KxNode *> nodes = kxScene->getNodes();
    for (KxNode *node : nodes) {
        if (!node || qobject_cast<KxBone *>(node) || node->isHidden())
            continue;
        const KxVec3 origin = node->getWorldTransform().translation();
        auto *figure = qobject_cast<KxSkeleton *>(node);
        // Added before the test for hidden bones, so a figure keeps its floor mark, and can be
        // clicked there, even when its bones are not drawn.
        joints->append({m_camera.toCamera(origin), node, figure != nullptr});
        if (!figure || hidesBonesOf(figure))
            continue;
        const QList<KxBone *> bones = figure->getAllBones();
        // world[i] belongs to bones[i]; the index hash carries that pairing over to parents, whose
        // transforms are then looked up and not computed again.
        const QVector<KxMatrix4> world = figure->getBoneWorldTransforms(kxScene->getTime());
        QHash<KxBone *, int> index;
        QHash<KxBone *, int> children;
        index.reserve(bones.size());
        for (int i = 0; i < bones.size(); ++i) {
            index.insert(bones[i], i);
            if (bones[i]->getParentBone())
                ++children[bones[i]->getParentBone()];
        }
        for (int i = 0; i < bones.size(); ++i) {
            KxBone *bone = bones[i];
            const KxMatrix4 &m = world[i];
            const KxVec3 at = m.translation();
            joints->append({m_camera.toCamera(at), bone, false});
            if (KxBone *parent = bone->getParentBone()) {
                const auto it = index.constFind(parent);
                // The stick from parent to child belongs to the parent, so clicking between an
                // elbow and a wrist selects the elbow's bone. A parent outside this figure's list
                // gives no stick.
                if (it != index.constEnd())
                    segments->append({m_camera.toCamera(world[it.value()].translation()), m_camera.toCamera(at), parent});
            }
            bool hasEnd = false;
            for (const KxVec3 &end : bone->getEnds()) {
                // Ends of zero length, or NaN, would give a stick without direction. They do not
                // count as an end, so the bone can still get the leaf tip.
                if (end.length() > 0.0f) {
                    segments->append({m_camera.toCamera(at), m_camera.toCamera(m.transformPoint(end)), bone});
                    hasEnd = true;
                }
            }
            if (children.value(bone) == 0 && !hasEnd) {
                // A leaf gets a short tip along its rest direction.
                KxVec3 dir = bone->getOrigin();
                const float restLength = dir.normalize();
                if (restLength > 0.0f) {
                    // The transform may scale, so the direction is normalized again below and the
                    // tip length stays in world metres. A rest offset of 0.05 gives a tip of 0.02,
                    // and from 0.25 upwards the tip is the full 0.1. A bone with a zero offset
                    // gets none.
                    KxVec3 tip = m.transformVector(dir);
                    // Short bones (eyes, toes) get short tips.
                    const float length = qMin(LeafLength, restLength * 0.4f);
                    if (tip.normalize() > 0.0f)
                        segments->append({m_camera.toCamera(at), m_camera.toCamera(at + tip * length), bone});
                }
            }
        }
    }
}

void KxViewport::dropBroken(QVector<Segment> *segments, QVector<Joint> *joints)
{
    // A transform gone bad (NaN from a script) must not upset sorting or
    // picking: such pieces are left out.
    segments->erase(std::remove_if(segments->begin(), segments->end(),
                                   [](const Segment &s) { return !s.a.isFinite() || !s.b.isFinite(); }),
                    segments->end());
    joints->erase(std::remove_if(joints->begin(), joints->end(), [](const Joint &j) { return !j.p.isFinite(); }),
                  joints->end());
}

void KxViewport::drawGrid(QPainter &p) const
{
    // 12 steps of 0.25 reach 3 metres to each side of the origin. Every fourth line falls on a
    // whole metre and is brighter; the two through the origin are brightest and thicker.
    const int half = 12;
    const float step = 0.25f;
    const QSize view = size();
    for (int i = -half; i <= half; ++i) {
        const float c = float(i) * step;
        const float e = float(half) * step;
        const KxVec3 lines[2][2] = {{KxVec3(c, 0, -e), KxVec3(c, 0, e)}, {KxVec3(-e, 0, c), KxVec3(e, 0, c)}};
        for (const auto &line : lines) {
            KxVec3 a = m_camera.toCamera(line[0]);
            KxVec3 b = m_camera.toCamera(line[1]);
            // Clipping comes before toScreen(), which divides by depth: a line that runs past the
            // eye would otherwise project to wild positions.
            if (!KxViewportCamera::clipToNear(&a, &b))
                continue;
            QColor colour = i == 0 ? QColor(120, 126, 136) : (i % 4 == 0 ? QColor(92, 97, 106) : QColor(74, 78, 86));
            p.setPen(QPen(colour, i == 0 ? 1.5 : 1.0));
            p.drawLine(m_camera.toScreen(a, view), m_camera.toScreen(b, view));
        }
    }
}

void KxViewport::paintEvent(QPaintEvent *)
{
    // The OpenGL view on top draws it all; it repaints when this one would.
    if (m_glView) {
        m_glView->update();
        return;
    }
    QPainter p(this);
    paintView(p);
}

// Serves both ways of drawing: paintEvent() passes a painter on this widget, the OpenGL view its
// own. Sizes and pixel ratio are taken from this widget in either case.
void KxViewport::paintView(QPainter &p, const std::function<void()> &underFigures)
{
    ++m_paintCount;
    // From here a new change may ask for another paint, and the frame interval is counted from
    // this moment.
    m_paintPending = false;
    m_sincePaint.start();
    KxMainWindow *window = kxApp->getInterface();
    const bool manipulating = window && window->getViewportMgr() && window->getViewportMgr()->isManipulating();
    p.setRenderHint(QPainter::Antialiasing, !manipulating);

    const qreal ratio = devicePixelRatioF();
    // Holds everything the background depends on. Whatever else comes to affect sky or grid must
    // be added here, or a stale pixmap stays on screen. The manipulating flag is in it because it
    // switches antialiasing.
    const QVector<float> backgroundKey{float(width()),       float(height()),       float(ratio),
                                       float(manipulating),  m_camera.target().x(), m_camera.target().y(),
                                       m_camera.target().z(), m_camera.yaw(),       m_camera.pitch(),
                                       m_camera.distance()};
    if (backgroundKey != m_backgroundKey || m_background.isNull()) {
        m_backgroundKey = backgroundKey;
        // Sized in device pixels and then given the ratio, so the grid stays sharp on scaled
        // screens while the drawing code works in widget coordinates.
        m_background = QPixmap(size() * ratio);
        m_background.setDevicePixelRatio(ratio);
        QPainter back(&m_background);
        back.setRenderHint(QPainter::Antialiasing, !manipulating);
        QLinearGradient sky(0, 0, 0, height());
        sky.setColorAt(0.0, QColor(58, 62, 72));
        sky.setColorAt(1.0, QColor(34, 36, 42));
        back.fillRect(rect(), sky);
        drawGrid(back);
    }
    p.drawPixmap(0, 0, m_background);
    if (underFigures)
        underFigures();

    QVector<Segment> segments;
    QVector<Joint> joints;
    collect(&segments, &joints);
    dropBroken(&segments, &joints);

    KxNode *selection = kxScene->getPrimarySelection();
    KxSkeleton *selectedFigure = figureOf(selection);
    // Tells a selected figure from a selected bone of it: the first colours the whole figure
    // strongly, the second only tints its sticks and leaves its other joints as they are.
    const bool figureSelected = selection && selection == selectedFigure;

    // The sum of both end depths orders sticks like their midpoints, farthest first: depths 2 and
    // 4 (sum 6) are drawn before 2 and 3 (sum 5).
    std::sort(segments.begin(), segments.end(), [](const Segment &l, const Segment &r) {
        return l.a.z() + l.b.z() > r.a.z() + r.b.z();
    });
    const QSize view = size();
    // Back to front, each run of pieces in one pen drawn in one call.
    const QPen plain(QColor(200, 205, 214), 3.0, Qt::SolidLine, Qt::RoundCap);
    const QPen chosen(QColor(255, 214, 64), 5.0, Qt::SolidLine, Qt::RoundCap);
    QPen inFigurePen(plain);
    inFigurePen.setColor(figureSelected ? QColor(255, 150, 50) : QColor(226, 200, 170));
    const QPen *runPen = nullptr;
    QVector<QLineF> run;
    // Draws the collected run with the pen it was collected for, so it must be called before
    // runPen changes. At the first call runPen is still null, but the run is empty and the pen is
    // not touched.
    auto flush = [&]() {
        if (!run.isEmpty()) {
            p.setPen(*runPen);
            p.drawLines(run);
            run.clear();
        }
    };
    // Taken by value, since clipping moves the end points.
    for (Segment s : qAsConst(segments)) {
        if (!KxViewportCamera::clipToNear(&s.a, &s.b))
            continue;
        const QPen *pen = &plain;
        if (s.bone && s.bone == selection)
            pen = &chosen;
        else if (selectedFigure && figureOf(s.bone) == selectedFigure)
            pen = &inFigurePen;
        // Comparing addresses is enough, as the three pens live until the function returns. Only
        // neighbours in depth order are joined, which keeps nearer sticks on top.
        if (pen != runPen) {
            flush();
            runPen = pen;
        }
        run.append(QLineF(m_camera.toScreen(s.a, view), m_camera.toScreen(s.b, view)));
    }
    // The last run has no change of pen after it to draw it.
    flush();

    // Joints come after all sticks, so a dot is never covered by a stick, even one nearer to the
    // eye.
    std::sort(joints.begin(), joints.end(), [](const Joint &l, const Joint &r) { return l.p.z() > r.p.z(); });
    for (const Joint &j : qAsConst(joints)) {
        if (j.p.z() < KxViewportCamera::nearPlane())
            continue;
        const QPointF at = m_camera.toScreen(j.p, view);
        const bool selected = j.node && j.node == selection;
        if (j.figureMark) {
            p.setPen(QPen(selected ? QColor(255, 150, 50) : QColor(140, 170, 220), selected ? 2.5 : 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(at, 9.0, 9.0);
            continue;
        }
        const bool inFigure = selectedFigure && figureOf(j.node) == selectedFigure;
        const QColor fill = selected ? QColor(255, 214, 64)
                                     : (inFigure && figureSelected ? QColor(255, 170, 80) : QColor(110, 160, 230));
        const QPixmap &sprite = jointSprite(fill, selected ? 5.0 : 3.5);
        // The sprite's size is in device pixels; dividing by the ratio gives widget units for
        // centring. At ratio 2 a 20 pixel sprite spans 10 units and is shifted by 5.
        const QSizeF extent = QSizeF(sprite.size()) / ratio;
        p.drawPixmap(QPointF(at.x() - extent.width() * 0.5, at.y() - extent.height() * 0.5), sprite);
    }

    // Frame and selection, so a picture of the view tells where it stands.
    p.setPen(QColor(220, 224, 232));
    QString info = tr("Frame %1").arg(kxScene->getFrame());
    if (selection)
        info += QStringLiteral("   ") + selection->getLabel();
    if (m_tool == RotateTool)
        info += QStringLiteral("   ") + tr("[Rotate]");
    p.drawText(rect().adjusted(8, 6, -8, -6), Qt::AlignLeft | Qt::AlignTop, info);
}

// Returns a reference into the cache. Use it before asking for another sprite, since a later
// insert may move the entries.
const QPixmap &KxViewport::jointSprite(const QColor &fill, double radius)
{
    const qreal ratio = devicePixelRatioF();
    // Colour takes the upper 32 bits, then 16 bits each for radius in quarters and pixel ratio in
    // eighths: radius 3.5 becomes 14 and ratio 1.25 becomes 10. Radii closer together than a
    // quarter pixel can share a key.
    const quint64 key = (quint64(fill.rgba()) << 32) | (quint64(radius * 4.0) << 16) | quint64(ratio * 8.0);
    auto it = m_sprites.find(key);
    if (it != m_sprites.end())
        return *it;
    // The outline's half width and a pixel of room around the dot.
    const int side = int(std::ceil(2.0 * (radius + 1.5)));
    QPixmap sprite(QSize(side, side) * ratio);
    sprite.setDevicePixelRatio(ratio);
    sprite.fill(Qt::transparent);
    QPainter painter(&sprite);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(30, 32, 38), 1.0));
    painter.setBrush(fill);
    painter.drawEllipse(QPointF(side * 0.5, side * 0.5), radius, radius);
    painter.end();
    return *m_sprites.insert(key, sprite);
}

// Searches in three rounds: joints, then sticks, then mesh surfaces, each only when the one before
// found nothing. A joint 7 pixels away therefore wins over a stick right under the mouse.
KxNode *KxViewport::nodeAt(const QPoint &pos) const
{
    QVector<Segment> segments;
    QVector<Joint> joints;
    collect(&segments, &joints);
    dropBroken(&segments, &joints);
    const QSize view = size();
    KxNode *best = nullptr;
    double bestDistance = JointPickRadius;
    double bestDepth = 0.0;
    for (const Joint &j : qAsConst(joints)) {
        if (j.p.z() < KxViewportCamera::nearPlane() || !j.node)
            continue;
        const QPointF d = m_camera.toScreen(j.p, view) - QPointF(pos);
        const double dist = std::sqrt(QPointF::dotProduct(d, d));
        // Of two equally near joints the one in front wins.
        if (dist < bestDistance || (best && dist == bestDistance && j.p.z() < bestDepth)) {
            best = j.node;
            bestDistance = dist;
            bestDepth = j.p.z();
        }
    }
    if (best)
        return best;
    bestDistance = SegmentPickRadius;
    for (Segment s : qAsConst(segments)) {
        if (!s.bone || !KxViewportCamera::clipToNear(&s.a, &s.b))
            continue;
        const double dist = KxViewportCamera::distanceToSegment(QPointF(pos), m_camera.toScreen(s.a, view), m_camera.toScreen(s.b, view));
        // Sticks compete by screen distance alone; at equal distance the one collected first
        // stays.
        if (dist < bestDistance) {
            best = s.bone;
            bestDistance = dist;
        }
    }
    if (!best && drawsMeshes())
        best = KxMeshPicker::nodeAt(m_camera, view, QPointF(pos), kxScene->getTime());
    return best;
}

bool KxViewport::jointPosition(KxNode *node, QPointF *pixel) const
{
    if (!node || !pixel)
        return false;
    // Only depth is tested, so a position outside the widget's edges still returns true.
    return m_camera.project(node->getWorldTransform().translation(), size(), pixel);
}

void KxViewport::frameScene()
{
    bool any = false;
    KxVec3 lo, hi;
    const QList<KxNode *> nodes = kxScene->getNodes();
    // Grows the box by one point. The first finite point starts it, so the origin is not included
    // by accident, and a NaN point cannot spoil it.
    auto include = [&](const KxVec3 &p) {
        if (!p.isFinite())
            return;
        if (!any) {
            lo = hi = p;
            any = true;
        }
        for (int i = 0; i < 3; ++i) {
            lo[i] = qMin(lo[i], p[i]);
            hi[i] = qMax(hi[i], p[i]);
        }
    };
    // Bones through their figure, whose transforms come in one pass.
    for (KxNode *node : nodes) {
        if (!node || qobject_cast<KxBone *>(node))
            continue;
        if (!node->isHidden())
            include(node->getWorldTransform().translation());
        auto *figure = qobject_cast<KxSkeleton *>(node);
        if (!figure)
            continue;
        const QList<KxBone *> bones = figure->getAllBones();
        const QVector<KxMatrix4> world = figure->getBoneWorldTransforms(kxScene->getTime());
        for (int i = 0; i < bones.size(); ++i) {
            if (bones[i]->isHidden())
                continue;
            include(world[i].translation());
            for (const KxVec3 &end : bones[i]->getEnds())
                include(world[i].transformPoint(end));
        }
    }
    KxVec3 meshLo, meshHi;
    if (drawsMeshes() && KxMeshPicker::bounds(kxScene->getTime(), &meshLo, &meshHi)) {
        include(meshLo);
        include(meshHi);
    }
    if (!any) {
        resetCamera();
        return;
    }
    const KxVec3 centre = (lo + hi) * 0.5f;
    // Half the box diagonal is the radius of a sphere around the whole box. The extra 0.1 leaves
    // room around a single point: a box 2 metres high and without width gives 1.1.
    m_camera.frame(centre, (hi - lo).length() * 0.5f + 0.1f, size());
    update();
}

void KxViewport::resetCamera()
{
    // The camera knows nothing of the widget, so whoever changes it must also ask for a repaint.
    m_camera.reset();
    update();
}

void KxViewport::mousePressEvent(QMouseEvent *event)
{
    m_pressPos = m_lastPos = event->pos();
    m_dragButton = event->button();
    m_dragging = false;
    // The order of the tests matters: press() is called only with the Rotate tool and a plain left
    // button. Alt with left stays free for panning.
    m_toolPressed = m_tool == RotateTool && event->button() == Qt::LeftButton
        && !(event->modifiers() & Qt::AltModifier) && m_rotateTool->press(event->pos());
    setFocus(Qt::MouseFocusReason);
}

void KxViewport::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragButton == Qt::NoButton)
        return;
    // The threshold adds both axes: a move of (2, 1) is still a click, (2, 2) is a drag. Once
    // m_dragging is set, coming back to the start does not make it a click again.
    if (!m_dragging && (event->pos() - m_pressPos).manhattanLength() < DragThreshold)
        return;
    m_dragging = true;
    if (m_toolPressed) {
        m_rotateTool->drag(event->pos());
        return;
    }
    // m_lastPos has stood still since the press, so the first step includes the pixels spent on
    // reaching the threshold.
    const QPoint delta = event->pos() - m_lastPos;
    m_lastPos = event->pos();
    const bool pan = m_dragButton == Qt::MiddleButton
        || (m_dragButton == Qt::LeftButton && (event->modifiers() & Qt::AltModifier));
    if (pan)
        m_camera.pan(QPointF(delta), size());
    else if (m_dragButton == Qt::LeftButton)
        m_camera.orbit(-float(delta.x()) * 0.4f, float(delta.y()) * 0.4f);
    else if (m_dragButton == Qt::RightButton)
        m_camera.zoom(std::pow(1.01f, -float(delta.y())));
    update();
}

void KxViewport::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_toolPressed && event->button() == Qt::LeftButton) {
        m_toolPressed = false;
        // When release() returns false, the event goes on as a plain release, so a press that
        // never became a drag can still select the node.
        if (m_rotateTool->release()) {
            m_dragButton = Qt::NoButton;
            m_dragging = false;
            return;
        }
    }
    const bool click = !m_dragging && event->button() == Qt::LeftButton && m_dragButton == Qt::LeftButton;
    m_dragButton = Qt::NoButton;
    m_dragging = false;
    if (!click)
        return;
    KxNode *node = nodeAt(event->pos());
    // A node without a skeleton stays selected itself, even with Shift or Ctrl held.
    if (node && (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) && node->getSkeleton())
        node = node->getSkeleton();
    kxScene->setPrimarySelection(node);
}

void KxViewport::wheelEvent(QWheelEvent *event)
{
    const int steps = event->angleDelta().y();
    if (steps != 0) {
        // A step of 120 zooms by 1.1 and two by 1.21; finer wheels send smaller steps and get the
        // matching fraction.
        m_camera.zoom(std::pow(1.1f, float(steps) / 120.0f));
        update();
    }
    event->accept();
}

void KxViewport::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_F:
        frameScene();
        break;
    case Qt::Key_Home:
        resetCamera();
        break;
    default:
        // Keys not used here go to the base class, which lets them travel on to the parent.
        QWidget::keyPressEvent(event);
    }
}
