#ifndef KXSWAYFACTORIES_H
#define KXSWAYFACTORIES_H

#include "kxtclassfactory.h"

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

class KxSwayNodeDataFactory : public KxTClassFactory<KxSwayNodeData>
{
public:
    KxSwayNodeDataFactory();
};

#endif
