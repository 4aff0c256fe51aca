/*
 * Assembles the plug-in definition and registers the twenty-four class factories with it. Each
 * factory hands its class identifier and ownership mode to the base template and then adds itself
 * to the shared definition from its own constructor, so defining the static instance is the whole
 * registration. Through registerClass a factory later gives a script engine the constructor of its
 * class and the conversions of its pointer type.
 */
#include "kxswayplugin.h"

#include "kxswayactions.h"
#include "kxswayelementdata.h"
#include "kxswayfactories.h"
#include "kxswayfilter.h"
#include "kxswayfilteraction.h"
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

// Returning the address lets this setup run as the initialiser of a constant, so author, version
// and description are set before the first factory registers.
KxPlugin *makeDefinition(KxPlugin &plugin)
{
    plugin.setAuthor(QStringLiteral("Korvex 3D, Inc"));
    plugin.setVersion(SWAY_VERSION_NUMBER);
    plugin.setDescription(QStringLiteral("Adds the <b>Sway</b> tab to Posewright. This tab provides a unique new way "
                                         "to easily create animations in Posewright."));
    return &plugin;
}

// Each factory passes this on, and the base template stores it in one static of KxClassFactory
// that all classes share. The last factory constructed wins, so a different value there would
// change the ownership of script-created objects for every class, not just its own.
const QScriptEngine::ValueOwnership QtOwned = QScriptEngine::QtOwnership;

KxPlugin swayPlugin(QStringLiteral("Sway"), QString(), QString(), 0);
// Needs swayPlugin constructed on the line above; swapped, the setup would write into an object
// that does not exist yet.
KxPlugin *const swayDefinition = makeDefinition(swayPlugin);

}

// Factories in this file can call this because swayDefinition is set above them. The order between
// source files is not defined, so a static factory placed in another file could run first and get
// null.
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

// The base call gives scripts the pane's constructor and pointer conversions. Groups and views get
// conversions only, so scripts can receive and pass them but find no constructor under their
// names.
void KxSwayPaneFactory::registerClass(QScriptEngine *engine)
{
    KxTClassFactory<KxSwayPane>::registerClass(engine);
    // The base version also returns early without an engine, but that ends only its own call, so
    // the check is needed again here.
    if (!engine)
        return;
    KxSwayScriptPointer<KxSwayLayerGroup>::registerWith(engine);
    KxSwayScriptPointer<KxSwayLayerView>::registerWith(engine);
}

// Constructing this instance is what registers the class. It has to stand below its identifier,
// which its constructor reads.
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

// --- 3: preset save filter ------------------------------------------------

static const KxGUID kxSwayFilterGUID = KxGUID::fromString(QStringLiteral("EA89B7C3-9109-4c84-8F98-C9D48D50B90D"));

KxSwayFilterFactory::KxSwayFilterFactory() : KxTClassFactory<KxSwayFilter>(kxSwayFilterGUID, QtOwned)
{
    kxSwayPluginDefinition()->addClassFactory(this);
}

static KxSwayFilterFactory kxSwayFilterFactory;

// --- 4: preset save filter action -------------------------------------------

static const KxGUID kxSwayFilterActionGUID =
    KxGUID::fromString(QStringLiteral("CBC5A459-AE74-41f9-A049-7C79DA052661"));

KxSwayFilterActionFactory::KxSwayFilterActionFactory()
    : KxTClassFactory<KxSwayFilterAction>(kxSwayFilterActionGUID, QtOwned)
{
    kxSwayPluginDefinition()->addClassFactory(this);
}

static KxSwayFilterActionFactory kxSwayFilterActionFactory;

// --- 5 to 20: the pane's actions --------------------------------------------

#define KX_SWAY_ACTION_FACTORY(T, id)                                                           \
    static const KxGUID T##GUID = KxGUID::fromString(QStringLiteral(id));                      \
    T##Factory::T##Factory() : KxTClassFactory<T>(T##GUID, QtOwned)                            \
    {                                                                                           \
        kxSwayPluginDefinition()->addClassFactory(this);                                       \
    }                                                                                           \
    static T##Factory T##FactoryInstance;

// Each line yields an identifier, a constructor and a static instance, here
// KxSwayPlayAudioActionGUID and KxSwayPlayAudioActionFactoryInstance among them. The sixteen lines
// fill places 5 to 20, so KxSwayDisablePoseAction is twentieth; moving a line moves its class in
// the definition.
KX_SWAY_ACTION_FACTORY(KxSwayPlayAudioAction, "64E8F611-84C7-4277-8153-600833FAECB3")
KX_SWAY_ACTION_FACTORY(KxSwayFillFramesAction, "6CD6BFA9-98B3-413f-8E3C-2B05FDD3434A")
KX_SWAY_ACTION_FACTORY(KxSwayExtendFramesAction, "DEDC61FB-1458-4520-BD81-0CB343A25E05")
KX_SWAY_ACTION_FACTORY(KxSwayZoomToFitAction, "2270F250-C4D1-423c-B05E-465A0F829DC0")
KX_SWAY_ACTION_FACTORY(KxSwayResetViewAction, "A5C6BB7C-ECB5-4dc0-BCFD-70ADA2A12346")
KX_SWAY_ACTION_FACTORY(KxSwayCenterViewAction, "D6BC9429-4CCA-4ff4-8E41-6B5B18D5E3C3")
KX_SWAY_ACTION_FACTORY(KxSwayAddLayerAction, "91E71A1D-6B9A-4a8c-AD44-CC002F041D52")
KX_SWAY_ACTION_FACTORY(KxSwayDeleteLayerAction, "80F42C66-C33B-4bf1-8E00-6BF8EFBCEE66")
KX_SWAY_ACTION_FACTORY(KxSwayRenameLayerAction, "E03CB85D-3FDE-400e-A69B-CB48AACDD5C0")
KX_SWAY_ACTION_FACTORY(KxSwayClearLayerAction, "FCF8BFA4-4639-4ed6-BE22-0CA729050728")
KX_SWAY_ACTION_FACTORY(KxSwayClearLayerAnimationAction, "985E8CCB-EE41-44bd-A74A-760AE268A963")
KX_SWAY_ACTION_FACTORY(KxSwayDeletePoseAction, "D9383834-AB55-4f9d-BF97-B1D641A8614B")
KX_SWAY_ACTION_FACTORY(KxSwayUpdatePoseAction, "83499F83-A54D-4bf0-981B-BB3559B5FF5E")
KX_SWAY_ACTION_FACTORY(KxSwayAssignImageAction, "BCE48F34-2DBD-4b20-827B-7FF10F27D217")
KX_SWAY_ACTION_FACTORY(KxSwayImageScaleAction, "FA4F3708-F1E8-46f6-98D5-065F01C18354")
KX_SWAY_ACTION_FACTORY(KxSwayDisablePoseAction, "2DA07930-E318-41eb-B11B-64A7843191ED")

#undef KX_SWAY_ACTION_FACTORY

// --- 21: scene data item --------------------------------------------------

KxSwayElementDataFactory::KxSwayElementDataFactory()
    : KxTClassFactory<KxSwayElementData>(KxGUID::fromLegacyClassID(0x10000014), QtOwned)
{
    // This factory and the three after it build their identifier from a class number, 0x10000014
    // up to 0x10000017, inside the base call, so they depend on no identifier constant above them.
    kxSwayPluginDefinition()->addClassFactory(this);
}

static KxSwayElementDataFactory kxSwayElementDataFactory;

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
