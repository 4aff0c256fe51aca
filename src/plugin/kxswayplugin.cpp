#include "kxswayplugin.h"

#include "kxswayfactories.h"
#include "kxswaylayer.h"
#include "kxswaylayergroup.h"
#include "kxswaylayerview.h"
#include "kxswaynodedata.h"
#include "kxswaypane.h"
#include "kxswaypaneaction.h"
#include "kxswaypose.h"

#include "kxguid.h"
#include "kxplugin.h"
#include "kxversion.h"

// Everything below is built by static initialisation in the order written:
// the definition first, then each class's identifier and factory in the
// definition's order. Destruction runs in reverse, factories before the
// definition. Keep new classes at their place in that order.

namespace {

KxPlugin *makeDefinition(KxPlugin &plugin)
{
    plugin.setAuthor(QStringLiteral("Korvex 3D, Inc"));
    plugin.setVersion(SWAY_VERSION_NUMBER);
    plugin.setDescription(QStringLiteral("Adds the <b>Sway</b> tab to Posewright. This tab provides a unique new way "
                                         "to easily create animations in Posewright."));
    return &plugin;
}

const QScriptEngine::ValueOwnership QtOwned = QScriptEngine::QtOwnership;

KxPlugin swayPlugin(QStringLiteral("Sway"), QString(), QString(), 0);
KxPlugin *const swayDefinition = makeDefinition(swayPlugin);

}

KxPlugin *kxSwayPluginDefinition()
{
    return swayDefinition;
}

// --- 1: pane ----------------------------------------------------------------

static const KxGUID kxSwayPaneGUID = KxGUID::fromString(QStringLiteral("89F86E80-ADA4-433a-97E4-0C349C8D3E34"));

KxSwayPaneFactory::KxSwayPaneFactory() : KxTClassFactory<KxSwayPane>(kxSwayPaneGUID, QtOwned)
{
    kxSwayPluginDefinition()->addClassFactory(this);
}

void KxSwayPaneFactory::registerClass(QScriptEngine *engine)
{
    KxTClassFactory<KxSwayPane>::registerClass(engine);
    if (!engine)
        return;
    KxSwayScriptPointer<KxSwayLayerGroup>::registerWith(engine);
    KxSwayScriptPointer<KxSwayLayerView>::registerWith(engine);
}

static KxSwayPaneFactory kxSwayPaneFactory;

// --- 2: pane action ---------------------------------------------------------

static const KxGUID kxSwayPaneActionGUID =
    KxGUID::fromString(QStringLiteral("2CE6D0DA-9ACF-4322-A86D-C40D6C75C386"));

KxSwayPaneActionFactory::KxSwayPaneActionFactory()
    : KxTClassFactory<KxSwayPaneAction>(kxSwayPaneActionGUID, QtOwned)
{
    kxSwayPluginDefinition()->addClassFactory(this);
}

static KxSwayPaneActionFactory kxSwayPaneActionFactory;

// --- 22: layer --------------------------------------------------------------

KxSwayLayerFactory::KxSwayLayerFactory()
    : KxTClassFactory<KxSwayLayer>(KxGUID::fromLegacyClassID(0x10000015), QtOwned)
{
    kxSwayPluginDefinition()->addClassFactory(this);
}

static KxSwayLayerFactory kxSwayLayerFactory;

// --- 23: pose ---------------------------------------------------------------

// The default pose is a dot at (0, 0) without node, with the capture flag
// set: with no node nothing is captured.
KxSwayPoseFactory::KxSwayPoseFactory()
    : KxTClassFactory<KxSwayPose>(KxGUID::fromLegacyClassID(0x10000016), QtOwned)
{
    kxSwayPluginDefinition()->addClassFactory(this);
}

static KxSwayPoseFactory kxSwayPoseFactory;

// --- 24: node data ----------------------------------------------------------

KxSwayNodeDataFactory::KxSwayNodeDataFactory()
    : KxTClassFactory<KxSwayNodeData>(KxGUID::fromLegacyClassID(0x10000017), QtOwned)
{
    kxSwayPluginDefinition()->addClassFactory(this);
}

static KxSwayNodeDataFactory kxSwayNodeDataFactory;
