#include "kxscenepanel.h"

#include "kxbone.h"
#include "kxscene.h"
#include "kxskeleton.h"

#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

KxScenePanel::KxScenePanel(QWidget *parent)
    : QWidget(parent)
    , m_tree(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("ScenePanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    m_tree->setHeaderHidden(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setUniformRowHeights(true);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &KxScenePanel::onCurrentItemChanged);

    // A figure arrives as a burst of nodeAdded (figure, then every bone):
    // the tree is rebuilt once afterwards.
    connect(kxScene, &KxScene::nodeAdded, this, &KxScenePanel::scheduleRebuild);
    connect(kxScene, &KxScene::nodeRemoved, this, [this](KxNode *node) {
        // Items must not outlive their node, even until the rebuild.
        if (QTreeWidgetItem *item = m_items.value(node))
            m_nodes.insert(item, nullptr);
        scheduleRebuild();
    });
    connect(kxScene, &KxScene::sceneCleared, this, &KxScenePanel::rebuild);
    connect(kxScene, &KxScene::primarySelectionChanged, this, &KxScenePanel::followSelection);
    rebuild();
}

KxScenePanel::~KxScenePanel() = default;

KxNode *KxScenePanel::nodeFor(QTreeWidgetItem *item) const
{
    return m_nodes.value(item).data();
}

void KxScenePanel::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, &KxScenePanel::rebuild);
}

void KxScenePanel::rebuild()
{
    m_rebuildPending = false;
    const QSignalBlocker blocker(m_tree);
    m_tree->clear();
    m_items.clear();
    m_nodes.clear();
    const QList<KxNode *> nodes = kxScene->getNodes();
    for (KxNode *node : nodes) {
        if (!node || qobject_cast<KxBone *>(node))
            continue;
        auto *top = new QTreeWidgetItem(m_tree, {node->getLabel()});
        m_items.insert(node, top);
        m_nodes.insert(top, node);
        auto *figure = qobject_cast<KxSkeleton *>(node);
        if (!figure)
            continue;
        // Parents come before their children in the bone list. The tree
        // view lays out and deletes items recursively, so a chain nests only
        // MaxDepth items deep; deeper bones follow on as siblings, in order,
        // under the last nested one.
        const QList<KxBone *> bones = figure->getAllBones();
        QHash<QTreeWidgetItem *, int> depth;
        depth.insert(top, 0);
        for (KxBone *bone : bones) {
            QTreeWidgetItem *parent = m_items.value(bone->getParentBone(), top);
            int level = depth.value(parent) + 1;
            if (level > MaxDepth) {
                parent = parent->parent();
                level = MaxDepth;
            }
            auto *item = new QTreeWidgetItem(parent, {bone->getLabel()});
            if (parent != m_items.value(bone->getParentBone(), top))
                item->setToolTip(0, tr("Child of %1").arg(bone->getParentBone()->getLabel()));
            depth.insert(item, level);
            m_items.insert(bone, item);
            m_nodes.insert(item, bone);
        }
        top->setExpanded(true);
    }
    m_tree->expandAll();
    followSelection();
}

void KxScenePanel::followSelection()
{
    if (m_rebuildPending)
        return;  // the rebuild follows the selection itself
    m_following = true;
    QTreeWidgetItem *item = m_items.value(kxScene->getPrimarySelection());
    {
        const QSignalBlocker blocker(m_tree);
        m_tree->setCurrentItem(item);
        if (!item)
            m_tree->clearSelection();
    }
    if (item)
        m_tree->scrollToItem(item);
    m_following = false;
}

void KxScenePanel::onCurrentItemChanged(QTreeWidgetItem *item)
{
    if (m_following)
        return;
    kxScene->setPrimarySelection(nodeFor(item));
}
