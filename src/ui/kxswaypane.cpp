/*
 * Shows the chosen node's group of layers and carries out commands on the layer in front. A map
 * from node to group grows and shrinks with the scene, and its null key holds a default group for
 * when no node is chosen. The stack's current page is the active group, and that group's current
 * page leads to the active view and layer, so commands look these up when they run. The mode is
 * kept in the radio buttons alone, and views read it from there. Signals from the scene, the undo
 * stack and the application drive the rest.
 */
#include "kxswaypane.h"

#include "kxcontrolpoint.h"
#include "kxswayelementdata.h"
#include "kxswaylayer.h"
#include "kxswaylayergroup.h"
#include "kxswaylayerview.h"

#include "kxaction.h"
#include "kxactionmenu.h"
#include "kxactionmgr.h"
#include "kxapplication.h"
#include "kxdialogservice.h"
#include "kxhelpmgr.h"
#include "kxmainwindow.h"
#include "kxnode.h"
#include "kxnodemenu.h"
#include "kxpanemgr.h"
#include "kxskeleton.h"
#include "kxscene.h"
#include "kxscript.h"
#include "kxundostack.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Bones get no group of their own: nodeAdded() passes them over, and a selected bone leads to its
// skeleton. Null counts as no bone, so callers that need a node test for null themselves.
bool isBone(const KxNode *node)
{
    return node && node->inherits("KxBone");
}

void registerHelp(QObject *object)
{
    if (KxHelpMgr *help = kxApp->getHelpMgr())
        help->setOnlineHelp(object);
}

}

// The order matters: the menu, the stack and the map must exist before the loop over the scene's
// nodes, because nodeAdded() uses all three. The scene's signals are connected last, after the
// present nodes have their groups.
KxSwayPane::KxSwayPane(QWidget *parent)
    : KxPane(QStringLiteral("Sway"), parent)
{
    layerGroups.reserve(17);
    setObjectName(QStringLiteral("Sway"));

    box = new QWidget(this);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    nodeMenu = new KxNodeMenu(box, tr("SwayNodeMenu"), true);
    boxLayout->addWidget(nodeMenu);
    buildNodeList();
    // The list is rebuilt whenever the menu is about to open, so nodes hidden or shown in the
    // meantime are taken into account.
    connect(nodeMenu, &KxNodeMenu::aboutToShowMenu, this, &KxSwayPane::buildNodeList);

    modeGroup = new QGroupBox(tr("Mode"), box);
    modeGroup->setObjectName(QStringLiteral("SwayModeGroupBox"));
    auto *modeLayout = new QHBoxLayout(modeGroup);
    modeLayout->setContentsMargins(5, 5, 5, 5);
    modeLayout->setSpacing(0);
    editButton = new QRadioButton(tr("Edit"), modeGroup);
    editButton->setObjectName(QStringLiteral("SwayEditModeButton"));
    previewButton = new QRadioButton(tr("Preview"), modeGroup);
    previewButton->setObjectName(QStringLiteral("SwayPreviewModeButton"));
    recordButton = new QRadioButton(tr("Record"), modeGroup);
    recordButton->setObjectName(QStringLiteral("SwayRecordModeButton"));
    modeButtons = new QButtonGroup(this);
    // The button ids are the SwayMode values, which lets mode() read the mode from checkedId().
    modeButtons->addButton(editButton, EditMode);
    modeButtons->addButton(previewButton, PreviewMode);
    modeButtons->addButton(recordButton, RecordMode);
    for (QAbstractButton *button : modeButtons->buttons())
        modeLayout->addWidget(button);
    editButton->setChecked(true);
    // idClicked comes from a user's click, not from setChecked(), so checking a button in code
    // does not run setMode().
    connect(modeButtons, &QButtonGroup::idClicked, this, &KxSwayPane::setMode);
    boxLayout->addWidget(modeGroup);

    layerGroupStack = new QStackedWidget(box);
    layerGroupStack->setObjectName(QStringLiteral("SwayLayerGroupWidgetStack"));
    boxLayout->addWidget(layerGroupStack, 100);

    auto *defaultGroup = new KxSwayLayerGroup(this, nullptr, layerGroupStack, QStringLiteral("SwayLayerGroup"));
    // The null key makes this the page for no node at all, so selectNode(nullptr) finds a group
    // like any other call.
    layerGroups.insert(nullptr, defaultGroup);
    layerGroupStack->addWidget(defaultGroup);

    QListIterator<KxNode *> nodes = kxScene->nodeListIterator();
    while (nodes.hasNext())
        nodeAdded(nodes.next());
    // The loop may have selected a node through nodeAdded(); the pane still opens on the default
    // group.
    nodeMenu->selectNode(nullptr);
    selectNode(nullptr);

    registerHelp(nodeMenu);
    registerHelp(modeGroup);
    registerHelp(editButton);
    registerHelp(previewButton);
    registerHelp(recordButton);
    registerHelp(layerGroupStack);

    setMouseTracking(true);
    setPlayAudio(true);
    setFillFrames(true);
    setExtendFrames(true);
    setMinimumHeight(335);
    setMinimumWidth(235);

    connect(nodeMenu, &KxNodeMenu::selectionChanged, this, &KxSwayPane::selectNode);
    connect(kxScene, &KxScene::primarySelectionChanged, this, &KxSwayPane::primarySelectionChanged);
    connect(kxScene, &KxScene::nodeAdded, this, &KxSwayPane::nodeAdded);
    connect(kxScene, &KxScene::nodeRemoved, this, &KxSwayPane::nodeRemoved);
    connect(kxScene, &KxScene::timeChanged, this, &KxSwayPane::timeChanged);
    connect(kxScene, &KxScene::sceneCleared, this, &KxSwayPane::sceneCleared);
    connect(kxApp, &KxApplication::saveStateScript, this, &KxSwayPane::saveStateScript);
    connect(kxUndoStack, &KxUndoStack::replayed, this, &KxSwayPane::followReplayedTrack);
}

// Gives null while the main window or its pane manager is missing, or when no pane of this class
// is found, so callers have to check.
KxSwayPane *KxSwayPane::find()
{
    KxMainWindow *window = kxApp->getInterface();
    if (!window || !window->getPaneMgr())
        return nullptr;
    return qobject_cast<KxSwayPane *>(window->getPaneMgr()->findPane(QStringLiteral("KxSwayPane")));
}

KxSwayPane::~KxSwayPane()
{
    // The groups are copied out and the map emptied first, so a lookup made while they are being
    // deleted finds nothing instead of a half-destroyed group. Deleting them here, not in the base
    // class, lets them go while the pane is still whole.
    const QList<KxSwayLayerGroup *> groups = layerGroups.values();
    layerGroups.clear();
    qDeleteAll(groups);
}

// --- widgets ----------------------------------------------------------------

void KxSwayPane::resizeEvent(QResizeEvent *event)
{
    KxPane::resizeEvent(event);
    // Both corner points belong to the rectangle. In a pane 300 wide the box runs from 5 to 294,
    // which is 290 pixels with 5 free on each side.
    box->setGeometry(QRect(QPoint(5, 5), QPoint(width() - 6, height() - 6)));
}

// The box is placed by hand, so no layout tells the dock how wide the pane
// wants to be: without this the dock opens at the minimum width, where the
// mode buttons' labels are cut off.
QSize KxSwayPane::sizeHint() const
{
    // Adds back the 5 pixels that resizeEvent() leaves free on each side.
    return (box->sizeHint() + QSize(10, 10)).expandedTo(minimumSize());
}

// Replaces the inherited painting with nothing; the child widgets paint themselves.
void KxSwayPane::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
}

bool KxSwayPane::providesOptionsMenu() const
{
    return true;
}

void KxSwayPane::fillOptionsMenu(QMenu *menu)
{
    // A menu of another class is left as it was.
    auto *actions = qobject_cast<KxActionMenu *>(menu);
    if (!actions)
        return;
    // A null entry stands for a separator.
    const char *const entries[] = {
        "KxSwayPlayAudioAction", "KxSwayFillFramesAction", "KxSwayExtendFramesAction", nullptr,
        "KxSwayZoomToFitAction", "KxSwayCenterViewAction", "KxSwayResetViewAction", nullptr,
        "KxSwayAddLayerAction", "KxSwayDeleteLayerAction", "KxSwayRenameLayerAction", "KxSwayClearLayerAction",
        nullptr, "KxSwayClearLayerAnimationAction", nullptr, "KxSwayDeletePoseAction", "KxSwayUpdatePoseAction",
    };
    for (const char *entry : entries) {
        if (entry)
            actions->insertAction(QString::fromLatin1(entry), -1);
        else
            actions->insertSeparator(-1);
    }
}

// --- nodes ------------------------------------------------------------------

void KxSwayPane::buildNodeList()
{
    QList<KxNode *> list;
    QListIterator<KxNode *> nodes = kxScene->nodeListIterator();
    while (nodes.hasNext()) {
        KxNode *node = nodes.next();
        // A hidden node drops out of the menu only. It keeps its group, so its layers are there
        // again once it is shown.
        if (!isBone(node) && !node->isHidden())
            list.append(node);
    }
    nodeMenu->setNodeList(list);
}

void KxSwayPane::nodeAdded(KxNode *node)
{
    // A node that already has a group is passed over, so a repeated call does not create a second
    // one.
    if (!node || isBone(node) || layerGroups.contains(node))
        return;
    // The item carries the node's layers into the scene file.
    if (!node->findDataItem(QStringLiteral("SwayData"))) {
        auto *item = new KxSwayElementData;
        item->setNode(node);
        node->addDataItem(item);
    }
    auto *group = new KxSwayLayerGroup(this, node, layerGroupStack, QString());
    layerGroupStack->addWidget(group);
    layerGroups.insert(node, group);
    // Covers a node that is deleted without nodeRemoved() having run. If both happen, the second
    // finds no group and does nothing.
    connect(node, &QObject::destroyed, this, &KxSwayPane::nodeDestroyed);
    // With nothing chosen, the node that has just arrived becomes the current one.
    if (!nodeMenu->getCurrent()) {
        nodeMenu->selectNode(node);
        selectNode(node);
    }
}

void KxSwayPane::nodeRemoved(KxNode *node)
{
    if (!node || isBone(node))
        return;
    removeGroup(node);
}

void KxSwayPane::nodeDestroyed(QObject *node)
{
    // Only the address is used: the node is gone.
    removeGroup(static_cast<KxNode *>(node));
}

// Serves both ways a node can leave. After destroyed() only the QObject part of the node is left,
// so the pointer is good for comparing, looking up and disconnecting, but no KxNode method may be
// called on it. Null must not be passed, since it is the default group's key.
void KxSwayPane::removeGroup(KxNode *node)
{
    // Switches to the default group first, so that the stack does not show a page about to be
    // deleted and currentNode does not keep the address of a node that is gone.
    if (node == currentNode) {
        nodeMenu->selectNode(nullptr);
        selectNode(nullptr);
    }
    // Taking the entry out before the delete means that no lookup can return the dying group.
    KxSwayLayerGroup *group = layerGroups.take(node);
    if (!group)
        return;
    disconnect(node, &QObject::destroyed, this, &KxSwayPane::nodeDestroyed);
    layerGroupStack->removeWidget(group);
    delete group;
}

void KxSwayPane::primarySelectionChanged(KxNode *node)
{
    // A bone stands for its skeleton, whose group is shown in its place.
    if (isBone(node))
        node = node->getSkeleton();
    // When the selection is cleared the pane stays on the node it showed last.
    if (node && node != currentNode) {
        nodeMenu->selectNode(node);
        selectNode(node);
    }
}

// A node without a group still becomes the current one, while the stack keeps the page it had.
void KxSwayPane::selectNode(KxNode *node)
{
    currentNode = node;
    if (KxSwayLayerGroup *group = layerGroups.value(node))
        layerGroupStack->setCurrentWidget(group);
}

// Edit mode does not follow the time. In the other modes the layer is left alone while the pointer
// holds the control point, since both would otherwise move it.
void KxSwayPane::timeChanged(KxTime time)
{
    if (mode() == EditMode)
        return;
    KxSwayLayer *layer = getActiveLayer();
    if (layer && layer->getView() && !layer->getView()->isControlPointDragged())
        layer->sceneTimeChanged(time);
}

void KxSwayPane::followReplayedTrack()
{
    // Only the point follows: filling frames here would push a step and
    // drop the redo history.
    if (mode() == EditMode)
        return;
    KxSwayLayer *layer = getActiveLayer();
    if (!layer || !layer->getView() || layer->getView()->isControlPointDragged())
        return;
    layer->getControlPoint()->moveToTime(kxScene->getTime());
    layer->getView()->update();
}

// Writes script lines that set the three options again when they are run. The test for undefined
// lets the script pass where there is no such pane. The mode and the chosen node are not written.
void KxSwayPane::saveStateScript(KxScript &script)
{
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    script.addLine(QStringLiteral("/*********************************************************************/"), 0);
    script.addLine(QStringLiteral("// Sway Tab State:\n"), 0);
    script.addLine(QStringLiteral("var o_swayPane = MainWindow.getPaneMgr().findPane( \"KxSwayPane\" );"), 0);
    script.addLine(QStringLiteral("if( o_swayPane != undefined ) {"), 0);
    script.addLine(QStringLiteral("o_swayPane.setPlayAudio( %1 )").arg(flag(playAudioOn)), 1);
    script.addLine(QStringLiteral("o_swayPane.setFillFrames( %1 )").arg(flag(fillFramesOn)), 1);
    script.addLine(QStringLiteral("o_swayPane.setExtendFrames( %1 )").arg(flag(extendFramesOn)), 1);
    script.addLine(QStringLiteral("}\n"), 0);
}

// Goes back to edit mode. setChecked() does not emit idClicked, so setMode() and its repaint are
// not run from here.
void KxSwayPane::sceneCleared()
{
    if (!editButton->isChecked())
        editButton->setChecked(true);
}

// --- groups and layers ------------------------------------------------------

KxSwayLayerGroup *KxSwayPane::getLayerGroupByNode(KxNode *node)
{
    // A null node is the default group's key and finds that group; a node without an entry gives
    // null.
    return layerGroups.value(node, nullptr);
}

KxSwayLayerGroup *KxSwayPane::getActiveLayerGroup()
{
    return qobject_cast<KxSwayLayerGroup *>(layerGroupStack->currentWidget());
}

// Goes from the active group to its view and from there to the layer. Any of these may be missing,
// for example in a group without pages, and the result is then null.
KxSwayLayer *KxSwayPane::getActiveLayer()
{
    KxSwayLayerView *view = getActiveLayerView();
    return view ? view->getLayer() : nullptr;
}

KxSwayLayerView *KxSwayPane::getActiveLayerView()
{
    KxSwayLayerGroup *group = getActiveLayerGroup();
    return group ? qobject_cast<KxSwayLayerView *>(group->currentWidget()) : nullptr;
}

// Returns null without adding anything if the node has no group or the title is empty. A null node
// adds to the default group.
KxSwayLayer *KxSwayPane::addLayer(KxNode *node, QString title)
{
    KxSwayLayerGroup *group = getLayerGroupByNode(node);
    if (!group || title.isEmpty())
        return nullptr;
    return group->addLayer(title);
}

// True only for a confirmed text that is not empty. Otherwise *name keeps its value, so callers
// use it only after a true result.
bool KxSwayPane::askLayerName(const QString &proposal, QString *name)
{
    bool ok = false;
    const QString text = KxDialogService::getText(kxApp->getDialogParent(), tr("Sway"),
                                                tr("Enter a name for the layer:"), proposal, &ok);
    if (!ok || text.isEmpty())
        return false;
    *name = text;
    return true;
}

void KxSwayPane::addLayer()
{
    KxSwayLayerGroup *group = getActiveLayerGroup();
    QString name;
    if (group && askLayerName(group->uniqueLayerName(), &name)) {
        // The dialog's event loop may have taken the group away.
        if (getActiveLayerGroup() == group)
            group->addLayer(name);
    }
}

void KxSwayPane::renameLayer()
{
    KxSwayLayerGroup *group = getActiveLayerGroup();
    QString name;
    if (group && askLayerName(group->tabText(group->currentIndex()), &name)) {
        // As in addLayer(), the dialog may have outlived the group. Comparing the pointers does
        // not touch the old group, and a different active group ends the command without a change.
        if (getActiveLayerGroup() == group)
            group->renameActiveLayer(name);
    }
}

void KxSwayPane::deleteLayer()
{
    if (KxSwayLayerGroup *group = getActiveLayerGroup())
        group->deleteActiveLayer();
}

void KxSwayPane::deleteAllLayers(KxNode *node)
{
    if (KxSwayLayerGroup *group = getLayerGroupByNode(node))
        group->deleteAllLayers();
}

void KxSwayPane::deleteEmptyDefaultLayer(KxNode *node)
{
    if (KxSwayLayerGroup *group = getLayerGroupByNode(node))
        group->deleteEmptyDefaultLayer();
}

// Commands without a node argument act on the layer in front and do nothing when there is none.
void KxSwayPane::clearLayer()
{
    if (KxSwayLayer *layer = getActiveLayer())
        layer->clearPoses();
}

void KxSwayPane::clearLayerAnimation()
{
    if (KxSwayLayer *layer = getActiveLayer())
        layer->clearAnimation(kxScene->getPlayRange());
}

void KxSwayPane::hideLayer(const QString &layerName, KxNode *node)
{
    if (KxSwayLayerGroup *group = getLayerGroupByNode(node))
        group->hideLayer(layerName);
}

void KxSwayPane::showLayer(const QString &layerName, KxNode *node)
{
    if (KxSwayLayerGroup *group = getLayerGroupByNode(node))
        group->showLayer(layerName);
}

void KxSwayPane::hideAllLayers(bool onoff, KxNode *node)
{
    if (KxSwayLayerGroup *group = getLayerGroupByNode(node))
        group->hideAllLayers(onoff);
}

// The primary selection is taken as it is: a selected bone has no group.
void KxSwayPane::hideLayer(const QString &layerName)
{
    // With nothing selected the node is null, so this reaches the default group. The selection can
    // also differ from the node shown in the pane, for example when a bone is selected.
    hideLayer(layerName, kxScene->getPrimarySelection());
}

void KxSwayPane::showLayer(const QString &layerName)
{
    showLayer(layerName, kxScene->getPrimarySelection());
}

void KxSwayPane::hideAllLayers(bool onoff)
{
    hideAllLayers(onoff, kxScene->getPrimarySelection());
}

// True hides the mode box. The buttons inside keep their state, so mode() goes on answering as
// before.
void KxSwayPane::hideMode(bool offon)
{
    modeGroup->setHidden(offon);
}

bool KxSwayPane::modeHidden()
{
    // isHidden() is about the box itself: it stays false when the box is out of sight only because
    // the whole pane is closed.
    return modeGroup->isHidden();
}

void KxSwayPane::restoreFigure()
{
    KxMainWindow *window = kxApp->getInterface();
    KxActionMgr *actions = window ? window->getActionMgr() : nullptr;
    // Does nothing if the window, the action manager or the action is missing.
    if (KxAction *action = actions ? actions->findAction(QStringLiteral("KxRestoreFigureAction")) : nullptr)
        action->trigger();
}

// --- mode and options -------------------------------------------------------

bool KxSwayPane::playAudio()
{
    return playAudioOn;
}

// The signal goes out even if the value is unchanged, as it does in the two setters below. A slot
// that answers by calling the setter again would therefore go round endlessly.
void KxSwayPane::setPlayAudio(bool onOff)
{
    playAudioOn = onOff;
    emit playAudioChanged(onOff);
}

bool KxSwayPane::fillFrames()
{
    return fillFramesOn;
}

void KxSwayPane::setFillFrames(bool onOff)
{
    fillFramesOn = onOff;
    emit fillFramesChanged(onOff);
}

bool KxSwayPane::extendFrames()
{
    return extendFramesOn;
}

void KxSwayPane::setExtendFrames(bool onOff)
{
    extendFramesOn = onOff;
    emit extendFramesChanged(onOff);
}

// One button is checked at all times, because the constructor checks Edit and the group is
// exclusive, so the id is a valid mode.
KxSwayPane::SwayMode KxSwayPane::mode()
{
    return SwayMode(modeButtons->checkedId());
}

// Serves both clicks and calls from code. After a click the button is already checked and only the
// repaint is left to do; a call from code checks the button first.
void KxSwayPane::setMode(int mode)
{
    if (modeButtons->checkedId() != mode) {
        // An id without a button checks nothing.
        if (QAbstractButton *button = modeButtons->button(mode))
            button->setChecked(true);
    }
    // The view draws dot states by mode and shows the control point only outside edit mode, so a
    // new mode needs a repaint. The cached background does not depend on the mode and stays valid.
    if (KxSwayLayerView *view = getActiveLayerView())
        view->update();
}
