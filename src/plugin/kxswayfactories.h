#ifndef KXSWAYFACTORIES_H
#define KXSWAYFACTORIES_H

#include "kxtclassfactory.h"

class KxSwayFilter;
class KxSwayFilterAction;
class KxSwayElementData;
class KxSwayLayer;
class KxSwayNodeData;
class KxSwayPane;
class KxSwayPaneAction;
class KxSwayPose;

// The factory of each class the plug-in contributes. Each one adds itself
// to the plug-in definition when it is constructed; the module-level
// instances live in kxswayplugin.cpp, in the definition's order.

class KxSwayPaneFactory : public KxTClassFactory<KxSwayPane>
{
public:
    KxSwayPaneFactory();
    // The pane's slots also hand out its layer groups and views, which
    // have no factory of their own: their pointer types come with the pane.
    void registerClass(QScriptEngine *engine) override;
};

class KxSwayPaneActionFactory : public KxTClassFactory<KxSwayPaneAction>
{
public:
    KxSwayPaneActionFactory();
};

class KxSwayFilterFactory : public KxTClassFactory<KxSwayFilter>
{
public:
    KxSwayFilterFactory();
};

class KxSwayFilterActionFactory : public KxTClassFactory<KxSwayFilterAction>
{
public:
    KxSwayFilterActionFactory();
};

class KxSwayElementDataFactory : public KxTClassFactory<KxSwayElementData>
{
public:
    KxSwayElementDataFactory();
};

class KxSwayLayerFactory : public KxTClassFactory<KxSwayLayer>
{
public:
    KxSwayLayerFactory();
};

class KxSwayPoseFactory : public KxTClassFactory<KxSwayPose>
{
public:
    KxSwayPoseFactory();
};

// The sixteen pane actions' factories differ only in their class.
#define KX_SWAY_ACTION_FACTORY(T)                 \
    class T;                                      \
    class T##Factory : public KxTClassFactory<T> \
    {                                             \
    public:                                       \
        T##Factory();                             \
    };

KX_SWAY_ACTION_FACTORY(KxSwayPlayAudioAction)
KX_SWAY_ACTION_FACTORY(KxSwayFillFramesAction)
KX_SWAY_ACTION_FACTORY(KxSwayExtendFramesAction)
KX_SWAY_ACTION_FACTORY(KxSwayZoomToFitAction)
KX_SWAY_ACTION_FACTORY(KxSwayResetViewAction)
KX_SWAY_ACTION_FACTORY(KxSwayCenterViewAction)
KX_SWAY_ACTION_FACTORY(KxSwayAddLayerAction)
KX_SWAY_ACTION_FACTORY(KxSwayDeleteLayerAction)
KX_SWAY_ACTION_FACTORY(KxSwayRenameLayerAction)
KX_SWAY_ACTION_FACTORY(KxSwayClearLayerAction)
KX_SWAY_ACTION_FACTORY(KxSwayClearLayerAnimationAction)
KX_SWAY_ACTION_FACTORY(KxSwayDeletePoseAction)
KX_SWAY_ACTION_FACTORY(KxSwayUpdatePoseAction)
KX_SWAY_ACTION_FACTORY(KxSwayAssignImageAction)
KX_SWAY_ACTION_FACTORY(KxSwayImageScaleAction)
KX_SWAY_ACTION_FACTORY(KxSwayDisablePoseAction)

#undef KX_SWAY_ACTION_FACTORY

class KxSwayNodeDataFactory : public KxTClassFactory<KxSwayNodeData>
{
public:
    KxSwayNodeDataFactory();
};

#endif
