#ifndef KXSCENEPANEL_H
#define KXSCENEPANEL_H

#include <QHash>
#include <QPointer>
#include <QWidget>

class KxNode;
class QTreeWidget;
class QTreeWidgetItem;

// The scene's nodes as a tree: figures with their bones nested by parent.
// Choosing an item makes its node the primary selection; the tree follows
// the primary selection in turn.
class KxScenePanel : public QWidget
{
    Q_OBJECT
public:
    // How deep bone items nest at most.
    enum { MaxDepth = 200 };

    explicit KxScenePanel(QWidget *parent = nullptr);
    ~KxScenePanel() override;

    QTreeWidget *tree() const { return m_tree; }
    QTreeWidgetItem *itemFor(KxNode *node) const { return m_items.value(node); }
    KxNode *nodeFor(QTreeWidgetItem *item) const;

public Q_SLOTS:
    void rebuild();

private:
    void scheduleRebuild();
    void followSelection();
    void onCurrentItemChanged(QTreeWidgetItem *item);

    QTreeWidget *m_tree;
    QHash<KxNode *, QTreeWidgetItem *> m_items;
    QHash<QTreeWidgetItem *, QPointer<KxNode>> m_nodes;
    bool m_rebuildPending = false;
    bool m_following = false;
};

#endif
