/*
 * Turns menu commands into calls on the pane, its active layer or the selected dot. The option
 * actions hand a table entry to the base class, which reads, follows and sets the option through
 * it. The other actions look their target up at the moment they are executed and pass the work on,
 * so they keep no state between runs. Commands that change the set of layers go through the pane,
 * view commands go to the active layer, and dot commands need both the layer and its selected dot.
 */
#include "kxswayactions.h"

#include "kxfloatvaluedlg.h"
#include "kxswayimageassignment.h"
#include "kxswaylayer.h"
#include "kxswaylayerview.h"
#include "kxswaypane.h"
#include "kxswaypose.h"

#include "kxapplication.h"
#include "kxdialogservice.h"
#include "kxmainwindow.h"

namespace {
// Each entry ties an option's getter, setter and change signal together. An action's init() and
// toggleAction() use the same entry, so the state it shows and the state it sets belong to one
// option; a new option needs all three members.
const KxSwayActionBase::Option PlayAudio = {&KxSwayPane::playAudio, &KxSwayPane::setPlayAudio,
                                            &KxSwayPane::playAudioChanged};
const KxSwayActionBase::Option FillFrames = {&KxSwayPane::fillFrames, &KxSwayPane::setFillFrames,
                                             &KxSwayPane::fillFramesChanged};
const KxSwayActionBase::Option ExtendFrames = {&KxSwayPane::extendFrames, &KxSwayPane::setExtendFrames,
                                               &KxSwayPane::extendFramesChanged};
}

// --- Play Audio --------------------------------------------------------------

KxSwayPlayAudioAction::KxSwayPlayAudioAction()
    : KxSwayActionBase(tr("Play Audio"),
                       tr("If on, the audio file for the scene (if one is present) is played while previewing and recording."))
{
    setObjectName(QStringLiteral("KxSwayPlayAudioAction"));
    // Set in the constructor so that the action is already checkable when init() gives it the
    // option's checked state.
    setCheckable(true);
}

void KxSwayPlayAudioAction::init()
{
    // Reads playAudio() once and then follows playAudioChanged(). If there is no pane at this
    // moment, a warning is logged and no connection is made.
    initOption(PlayAudio);
}

void KxSwayPlayAudioAction::toggleAction(bool onOff)
{
    // The new state goes to setPlayAudio(); without a pane it is dropped with a warning.
    toggleOption(PlayAudio, onOff);
}

// --- Fill Skipped Frames -----------------------------------------------------

KxSwayFillFramesAction::KxSwayFillFramesAction()
    : KxSwayActionBase(tr("Fill Skipped Frames"),
                       tr("If on, keys are set during playback/scrubbing on frames that were skipped while recording."))
{
    setObjectName(QStringLiteral("KxSwayFillFramesAction"));
    setCheckable(true);
}

void KxSwayFillFramesAction::init()
{
    // Must name the same entry as toggleAction() below, or the check mark would show one option
    // while a click changes another.
    initOption(FillFrames);
}

void KxSwayFillFramesAction::toggleAction(bool onOff)
{
    toggleOption(FillFrames, onOff);
}

// --- Extend Frames -----------------------------------------------------------

KxSwayExtendFramesAction::KxSwayExtendFramesAction()
    : KxSwayActionBase(tr("Extend Frames"),
                       tr("If on, the timeline is extended with new frames while recording."))
{
    setObjectName(QStringLiteral("KxSwayExtendFramesAction"));
    setCheckable(true);
}

void KxSwayExtendFramesAction::init()
{
    // The pane has to exist by now for the action to follow the option, as the connection is made
    // only here.
    initOption(ExtendFrames);
}

void KxSwayExtendFramesAction::toggleAction(bool onOff)
{
    // Passes the state it is given rather than inverting the pane's, so repeating a call with the
    // same value asks for the same result.
    toggleOption(ExtendFrames, onOff);
}

// --- Zoom to Fit -------------------------------------------------------------

KxSwayZoomToFitAction::KxSwayZoomToFitAction()
    : KxSwayActionBase(tr("Zoom to Fit"),
                       tr("Zoom so that all pose dots are visible."))
{
    setObjectName(QStringLiteral("KxSwayZoomToFitAction"));
}

void KxSwayZoomToFitAction::executeAction()
{
    // The null test covers both a missing pane and a pane without an active layer.
    if (KxSwayLayer *layer = getActiveLayer())
        layer->zoomToFit();
}

// --- Reset View --------------------------------------------------------------

KxSwayResetViewAction::KxSwayResetViewAction()
    : KxSwayActionBase(tr("Reset View"),
                       tr("Reset the view to its initial state."))
{
    setObjectName(QStringLiteral("KxSwayResetViewAction"));
}

void KxSwayResetViewAction::executeAction()
{
    if (KxSwayLayer *layer = getActiveLayer())
        layer->resetView();
}

// --- Center View -------------------------------------------------------------

KxSwayCenterViewAction::KxSwayCenterViewAction()
    : KxSwayActionBase(tr("Center View"),
                       tr("Center the view around all pose dots without changing zoom."))
{
    setObjectName(QStringLiteral("KxSwayCenterViewAction"));
}

void KxSwayCenterViewAction::executeAction()
{
    // Works on the layer that is active when the command runs, not on the one that was active when
    // the action was made.
    if (KxSwayLayer *layer = getActiveLayer())
        layer->centerView();
}

// --- Add Layer ---------------------------------------------------------------

KxSwayAddLayerAction::KxSwayAddLayerAction()
    : KxSwayActionBase(tr("Add Layer"),
                       tr("Add a new layer for the active item."))
{
    setObjectName(QStringLiteral("KxSwayAddLayerAction"));
}

void KxSwayAddLayerAction::executeAction()
{
    // Asks the pane and not the active layer, so the command gets through even when no layer is
    // active.
    if (KxSwayPane *pane = getPane())
        pane->addLayer();
}

// --- Delete Layer ------------------------------------------------------------

KxSwayDeleteLayerAction::KxSwayDeleteLayerAction()
    : KxSwayActionBase(tr("Delete Layer"),
                       tr("Delete the active layer."))
{
    setObjectName(QStringLiteral("KxSwayDeleteLayerAction"));
}

void KxSwayDeleteLayerAction::executeAction()
{
    // The pane is asked to delete the layer, so this action never holds a pointer to a layer that
    // is going away.
    if (KxSwayPane *pane = getPane())
        pane->deleteLayer();
}

// --- Rename Layer ------------------------------------------------------------

KxSwayRenameLayerAction::KxSwayRenameLayerAction()
    : KxSwayActionBase(tr("Rename Layer"),
                       tr("Rename the active layer."))
{
    setObjectName(QStringLiteral("KxSwayRenameLayerAction"));
}

void KxSwayRenameLayerAction::executeAction()
{
    if (KxSwayPane *pane = getPane())
        pane->renameLayer();
}

// --- Clear Layer -------------------------------------------------------------

KxSwayClearLayerAction::KxSwayClearLayerAction()
    : KxSwayActionBase(tr("Clear Layer"),
                       tr("Remove all pose dots from the active layer."))
{
    setObjectName(QStringLiteral("KxSwayClearLayerAction"));
}

void KxSwayClearLayerAction::executeAction()
{
    if (KxSwayPane *pane = getPane())
        pane->clearLayer();
}

// --- Clear Layer Animation ---------------------------------------------------

KxSwayClearLayerAnimationAction::KxSwayClearLayerAnimationAction()
    : KxSwayActionBase(tr("Clear Layer Animation"),
                       tr("Clear the animation from the parameters which this layer affects."))
{
    setObjectName(QStringLiteral("KxSwayClearLayerAnimationAction"));
}

void KxSwayClearLayerAnimationAction::executeAction()
{
    // Only the pane is tested here; whether there is a layer to work on is left to the pane.
    if (KxSwayPane *pane = getPane())
        pane->clearLayerAnimation();
}

// --- Delete Selected Pose ----------------------------------------------------

KxSwayDeletePoseAction::KxSwayDeletePoseAction()
    : KxSwayActionBase(tr("Delete Selected Pose"),
                       tr("Delete the currently selected pose dot."))
{
    setObjectName(QStringLiteral("KxSwayDeletePoseAction"));
}

void KxSwayDeletePoseAction::executeAction()
{
    KxSwayLayer *layer = nullptr;
    // getSelectedPose() fills in the layer before it looks for the dot. A dot that is not null
    // therefore proves that the layer is not null either, and the layer needs no test of its own.
    if (KxSwayPose *pose = getSelectedPose(&layer))
        layer->removePose(pose);
}

// --- Update Selected Pose ----------------------------------------------------

KxSwayUpdatePoseAction::KxSwayUpdatePoseAction()
    : KxSwayActionBase(tr("Update Selected Pose"),
                       tr("Saves the figure's current pose to the selected pose dot."))
{
    setObjectName(QStringLiteral("KxSwayUpdatePoseAction"));
}

void KxSwayUpdatePoseAction::executeAction()
{
    KxSwayLayer *layer = nullptr;
    // The selected dot is passed as the target, so the call concerns an existing dot; with nothing
    // selected no call is made.
    if (KxSwayPose *pose = getSelectedPose(&layer))
        layer->setPose(pose);
}

// --- Assign Image ------------------------------------------------------------

KxSwayAssignImageAction::KxSwayAssignImageAction()
    : KxSwayActionBase(tr("Assign Image"),
                       tr("Assigns an image to the currently selected pose dot."))
{
    setObjectName(QStringLiteral("KxSwayAssignImageAction"));
}

void KxSwayAssignImageAction::executeAction()
{
    KxSwayLayer *layer = nullptr;
    // The assignment object lives just for this statement, which is enough because run() returns
    // after its dialogs are finished. Its result is not needed: when the user backs out, the dot
    // has not been touched.
    if (KxSwayPose *pose = getSelectedPose(&layer))
        KxSwayImageAssignment(layer, pose).run();
}

// --- Scale Image -------------------------------------------------------------

KxSwayImageScaleAction::KxSwayImageScaleAction()
    : KxSwayActionBase(tr("Scale Image"),
                       tr("Assigns scale for the image of a selected scale dot."))
{
    setObjectName(QStringLiteral("KxSwayImageScaleAction"));
}

void KxSwayImageScaleAction::executeAction()
{
    KxSwayLayer *layer = nullptr;
    KxSwayPose *pose = getSelectedPose(&layer);
    // Tested before the dialog is built, since the dialog itself accepts a null dot and would open
    // with nothing to scale.
    if (!pose)
        return;
    // The dialog can live on the stack because exec() runs it to its end. It writes the scale into
    // the dot itself, on accepting as well as on rejecting, so the result of exec() is not looked
    // at here.
    KxFloatValueDlg dialog(pose, layer, kxApp->getInterface(), QString());
    KxDialogService::exec(&dialog);
}

// --- Toggle Enabled ----------------------------------------------------------

KxSwayDisablePoseAction::KxSwayDisablePoseAction()
    : KxSwayActionBase(tr("Toggle Enabled"),
                       tr("Turns the influence of the pose dot on/off."))
{
    setObjectName(QStringLiteral("KxSwayDisablePoseAction"));
}

void KxSwayDisablePoseAction::executeAction()
{
    KxSwayLayer *layer = nullptr;
    KxSwayPose *pose = getSelectedPose(&layer);
    if (!pose)
        return;
    // The view's background follows the dot through poseChanged().
    pose->setDisabled(!pose->isDisabled());
    // A disabled dot takes no part in the blend: the figure is posed anew.
    layer->applyBlend();
    // A layer has no view when there is no user interface, so the view is tested although the
    // layer is known to exist.
    if (KxSwayLayerView *view = layer->getView())
        view->update();
}
