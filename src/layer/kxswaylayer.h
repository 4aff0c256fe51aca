#ifndef KXSWAYLAYER_H
#define KXSWAYLAYER_H

#include "kxswayblend.h"

#include "kxbase.h"
#include "kxtime.h"

#include <QList>
#include <QString>
#include <QVector>

#include <memory>

class KxControlPoint;
class KxMatrix4;
class KxNode;
class KxSwayBlendCache;
class KxSwayClock;
class KxSwayLayerView;
class KxSwayPane;
class KxSwayPose;
class KxSwayRecorder;
class QTimer;
class QWidget;

// One canvas of pose dots for one scene node. Blending the dots at the
// control point poses the node; a drag in Record mode turns that into keys.
class KxSwayLayer : public KxBase
{
    Q_OBJECT
public:
    KxSwayLayer();
    KxSwayLayer(KxSwayPane *pane, QWidget *parent, QString title, const QString &name);
    ~KxSwayLayer() override;

    void loadSection(KxInFile *file, short id) override;
    void postLoadFile(const KxInFile *file) override;
    void setPointer(const KxInFile *file, short id, short index, KxBase *object) override;
    void save(KxOutFile *file) const override;

public Q_SLOTS:
    void timerUpdate();
    void undoTimeout();
    // Positions are floats: dots dragged in Edit mode sit between pixels.
    KxSwayPose *newPose(float x, float y);
    KxSwayPose *addPose(int x, int y);
    void addPose(KxSwayPose *pose, bool backwardCompatible);
    void addPose(KxSwayPose *pose);
    void removePose(KxSwayPose *pose);
    void setPose(KxSwayPose *pose);
    void zoomToFit();
    void centerView();
    void resetView();
    bool isVisible();
    void setVisible(bool onoff);
    void zoomOutToFit();

public:
    void setNode(KxNode *node);
    KxNode *getNode() const { return node; }
    void resetChangeMasks();
    void updateChangeMasks(KxSwayPose *reference);
    void clearPoses();
    KxSwayPose *getPose(int index) const;

    const QVector<bool> &getTransformMask() const { return transformMask; }
    const QVector<bool> &getPropertyMask() const { return propertyMask; }

    // The system and a channel's value at the control point.
    KxSwayBlendSystem buildBlendSystem(const QVector<KxSwayBlendDot> &dots) const;
    double evaluateBlend(const KxSwayMatrix &A, const KxSwayMatrix &b, KxSwayMatrix &w,
                         const QVector<KxSwayBlendDot> &dots, bool collinear, double tau) const;
    void applyBlend();
    // Blends as the plain algorithm does: every channel with its own
    // unguarded elimination, every rotation entry converting every dot's
    // rotation again. Kept to measure the fast route against.
    void setReferenceBlend(bool on) { referenceBlend = on; }
    bool isReferenceBlend() const { return referenceBlend; }
    // Orthonormalises the rotation rows (upper 3x3) of a blended matrix.
    static void orthonormalizeRotation(KxMatrix4 &matrix);

    void beginAnimationEdit();
    void finishAnimationEdit(const QString &caption);
    void sceneTimeChanged(KxTime t);
    void clearAnimation(const KxTimeRange &range);

    // A control-point drag, as the layer view starts and ends it. startDrag
    // does nothing (false) outside Preview and Record, without a node or with
    // fewer than two dots; endDrag only ends a started drag.
    bool startDrag(float x, float y);
    void endDrag();
    bool isDragging() const;

    QString getTitle() const { return title; }
    void setTitle(QString title);
    int getNumPoses() const { return poses.size(); }
    const QList<KxSwayPose *> &getPoses() const { return poses; }
    KxSwayPose *getSelectedPose() const { return selectedPose; }
    void setSelectedPose(KxSwayPose *pose) { selectedPose = pose; }
    KxSwayLayerView *getView() const { return view; }
    KxSwayPane *getPane() const { return pane; }
    KxControlPoint *getControlPoint() const { return control; }
    QTimer *getPlayTimer() const;
    QTimer *getUndoTimer() const;
    KxSwayClock *getClock() const;
    // Takes ownership of the drag's wall clock.
    void setClock(KxSwayClock *newClock);
    KxTime getRecordTicks() const;
    KxTime getTime() const;

private:
    void init(KxSwayPane *pane, QWidget *parent, const QString &title);
    bool inRecordMode() const;
    QList<KxSwayPose *> participatingPoses() const;
    int maskedNodeCount(int nodeCount) const;
    // Sets the blend as keys at `time` and keys the control point there.
    void writeKeys();
    // Appends a dot to the owned list.
    void adoptPose(KxSwayPose *pose);
    void forgetPose(KxSwayPose *pose);
    void repaintView();
    void refreshViewImage();
    void attachToView(KxSwayPose *pose);

    KxSwayLayerView *view;
    QString title;
    KxSwayPane *pane;
    QList<KxSwayPose *> poses;
    QVector<bool> transformMask;
    QVector<bool> propertyMask;
    KxControlPoint *control;
    KxSwayPose *selectedPose;
    KxNode *node;
    // The drag timer, clock, recording position, fill timer and undo
    // brackets.
    std::unique_ptr<KxSwayRecorder> recorder;
    bool visible;

    bool referenceBlend = false;
    std::unique_ptr<KxSwayBlendCache> blendCache;
    // The view geometry of the file while there is no view (no window), so
    // that saving again keeps it.
    float fileZoom = 1.0f;
    float fileOffsetX = 0.0f;
    float fileOffsetY = 0.0f;
};

#endif
