#ifndef KXSWAYACTIONS_H
#define KXSWAYACTIONS_H

#include "kxswayactionbase.h"

// The pane's sixteen commands. The host makes one of each through its
// factory; each one's object name is its class name, which is how the
// pane's menus name it. The first three are checkable and mirror the
// pane's options both ways; the others act on the pane, its active layer or
// that layer's selected dot, and do nothing when one is missing.

class KxSwayPlayAudioAction : public KxSwayActionBase
{
    Q_OBJECT
public:
    KxSwayPlayAudioAction();
    void init() override;

protected Q_SLOTS:
    void toggleAction(bool onOff) override;
};

class KxSwayFillFramesAction : public KxSwayActionBase
{
    Q_OBJECT
public:
    KxSwayFillFramesAction();
    void init() override;

protected Q_SLOTS:
    void toggleAction(bool onOff) override;
};

class KxSwayExtendFramesAction : public KxSwayActionBase
{
    Q_OBJECT
public:
    KxSwayExtendFramesAction();
    void init() override;

protected Q_SLOTS:
    void toggleAction(bool onOff) override;
};

class KxSwayZoomToFitAction : public KxSwayActionBase
{
    Q_OBJECT
public:
    KxSwayZoomToFitAction();
protected Q_SLOTS:
    void executeAction() override;
};

class KxSwayResetViewAction : public KxSwayActionBase
{
    Q_OBJECT
public:
    KxSwayResetViewAction();
protected Q_SLOTS:
    void executeAction() override;
};

class KxSwayCenterViewAction : public KxSwayActionBase
{
    Q_OBJECT
public:
    KxSwayCenterViewAction();
protected Q_SLOTS:
    void executeAction() override;
};

class KxSwayAddLayerAction : public KxSwayActionBase
{
    Q_OBJECT
public:
    KxSwayAddLayerAction();
protected Q_SLOTS:
    void executeAction() override;
};

class KxSwayDeleteLayerAction : public KxSwayActionBase
{
    Q_OBJECT
public:
    KxSwayDeleteLayerAction();
protected Q_SLOTS:
    void executeAction() override;
};

class KxSwayRenameLayerAction : public KxSwayActionBase
{
    Q_OBJECT
public:
    KxSwayRenameLayerAction();
protected Q_SLOTS:
    void executeAction() override;
};

class KxSwayClearLayerAction : public KxSwayActionBase
{
    Q_OBJECT
public:
    KxSwayClearLayerAction();
protected Q_SLOTS:
    void executeAction() override;
};

class KxSwayClearLayerAnimationAction : public KxSwayActionBase
{
    Q_OBJECT
public:
    KxSwayClearLayerAnimationAction();
protected Q_SLOTS:
    void executeAction() override;
};

class KxSwayDeletePoseAction : public KxSwayActionBase
{
    Q_OBJECT
public:
    KxSwayDeletePoseAction();
protected Q_SLOTS:
    void executeAction() override;
};

class KxSwayUpdatePoseAction : public KxSwayActionBase
{
    Q_OBJECT
public:
    KxSwayUpdatePoseAction();
protected Q_SLOTS:
    void executeAction() override;
};

class KxSwayAssignImageAction : public KxSwayActionBase
{
    Q_OBJECT
public:
    KxSwayAssignImageAction();
protected Q_SLOTS:
    void executeAction() override;
};

class KxSwayImageScaleAction : public KxSwayActionBase
{
    Q_OBJECT
public:
    KxSwayImageScaleAction();
protected Q_SLOTS:
    void executeAction() override;
};

class KxSwayDisablePoseAction : public KxSwayActionBase
{
    Q_OBJECT
public:
    KxSwayDisablePoseAction();
protected Q_SLOTS:
    void executeAction() override;
};

#endif
