#ifndef KXNODEMENU_H
#define KXNODEMENU_H

#include "kxglobal.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class KxNode;
class QComboBox;

// A drop-down for choosing a node. It lists the scene's figures and other
// top-level nodes (no bones, no hidden nodes) until the owner hands it a
// list of its own; just before the list opens it refreshes that default list
// and emits aboutToShowMenu(), so that an owner can rebuild its own.
class KXCORE_EXPORT KxNodeMenu : public QWidget
{
    Q_OBJECT
public:
    // name: the object name. allowNone: the list starts with a "None" entry
    // that stands for no node.
    KxNodeMenu(QWidget *parent, const QString &name, bool allowNone);
    ~KxNodeMenu() override;

    void setNodeList(const QList<KxNode *> &list);
    QList<KxNode *> getNodeList() const;
    // The current node, or null. Changes from the program emit nothing.
    void selectNode(KxNode *node);
    KxNode *getCurrent() const;

    // Non-bone, visible nodes of the scene, in scene order.
    static QList<KxNode *> sceneNodeList();

Q_SIGNALS:
    void aboutToShowMenu();
    void selectionChanged(KxNode *node);

private:
    friend class KxNodeMenuCombo;
    void popupRequested();
    void rebuild();
    void onActivated(int index);

    QComboBox *m_combo;
    QList<QPointer<KxNode>> m_nodes;
    QList<QPointer<KxNode>> m_shown;  // the entries after "None", in order
    QPointer<KxNode> m_current;
    bool m_allowNone;
    bool m_ownList = false;
};

#endif
