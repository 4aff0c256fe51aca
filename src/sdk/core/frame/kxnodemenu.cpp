/*
 * Offers scene nodes in a combo box and reports the one the user picks. Until setNodeList supplies
 * a list, the entries come from the scene and are read again each time the list opens. Every
 * change goes through rebuild, which refills the combo and m_shown together. Nodes are held
 * through QPointer, so one deleted meanwhile reads as null.
 */
#include "kxnodemenu.h"

#include "kxbone.h"
#include "kxnode.h"
#include "kxscene.h"

#include <QComboBox>
#include <QHBoxLayout>

// Tells the menu just before the list opens, so the entries are fresh.
class KxNodeMenuCombo : public QComboBox
{
public:
    KxNodeMenuCombo(KxNodeMenu *menu)
        : QComboBox(menu)
        , m_menu(menu)
    {
    }
    void showPopup() override
    {
        m_menu->popupRequested();
        QComboBox::showPopup();
    }

private:
    KxNodeMenu *m_menu;
};

KxNodeMenu::KxNodeMenu(QWidget *parent, const QString &name, bool allowNone)
    : QWidget(parent)
    , m_combo(new KxNodeMenuCombo(this))
    , m_allowNone(allowNone)
{
    setObjectName(name);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_combo, 1);
    // The width follows the minimum length set below, so a long label does not widen the widget.
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(8);
    // activated is sent for the user's choices only, unlike currentIndexChanged, which also
    // follows changes made by code.
    connect(m_combo, QOverload<int>::of(&QComboBox::activated), this, &KxNodeMenu::onActivated);
    for (KxNode *node : sceneNodeList())
        m_nodes.append(node);
    rebuild();
}

KxNodeMenu::~KxNodeMenu() = default;

QList<KxNode *> KxNodeMenu::sceneNodeList()
{
    QList<KxNode *> list;
    QListIterator<KxNode *> it = kxScene->nodeListIterator();
    while (it.hasNext()) {
        KxNode *node = it.next();
        if (node && !qobject_cast<KxBone *>(node) && !node->isHidden())
            list.append(node);
    }
    return list;
}

void KxNodeMenu::setNodeList(const QList<KxNode *> &list)
{
    // From here on popupRequested leaves the list alone, even an empty one.
    m_ownList = true;
    m_nodes.clear();
    for (KxNode *node : list) {
        if (node)
            m_nodes.append(node);
    }
    rebuild();
}

QList<KxNode *> KxNodeMenu::getNodeList() const
{
    QList<KxNode *> list;
    for (const QPointer<KxNode> &node : m_nodes) {
        if (node)
            list.append(node);
    }
    return list;
}

void KxNodeMenu::selectNode(KxNode *node)
{
    // No selectionChanged is emitted here; that signal is kept for choices made in the list.
    m_current = node;
    rebuild();
}

KxNode *KxNodeMenu::getCurrent() const
{
    return m_current.data();
}

void KxNodeMenu::popupRequested()
{
    if (!m_ownList) {
        m_nodes.clear();
        for (KxNode *node : sceneNodeList())
            m_nodes.append(node);
        rebuild();
    }
    // Comes after the refill and before the list opens, so a listener can still call setNodeList
    // and have its entries shown.
    emit aboutToShowMenu();
}

void KxNodeMenu::rebuild()
{
    QList<KxNode *> nodes = getNodeList();
    // A current node the list does not hold yet is shown all the same.
    if (m_current && !nodes.contains(m_current.data()))
        nodes.append(m_current.data());

    const QSignalBlocker blocker(m_combo);
    m_combo->clear();
    // m_shown mirrors the combo's entries without "None"; onActivated relies on the two keeping
    // the same order.
    m_shown.clear();
    if (m_allowNone)
        m_combo->addItem(tr("None"));
    int currentIndex = -1;
    for (KxNode *node : qAsConst(nodes)) {
        const QString label = node->getLabel();
        m_combo->addItem(label);
        m_shown.append(node);
        if (node == m_current)
            currentIndex = m_combo->count() - 1;
    }
    // With no current node, "None" at index 0 is shown if offered; otherwise -1 leaves the box
    // blank.
    if (currentIndex < 0 && m_allowNone)
        currentIndex = 0;
    m_combo->setCurrentIndex(currentIndex);
}

void KxNodeMenu::onActivated(int index)
{
    // With "None" on top, index 0 becomes -1 and so null, and index 3 becomes entry 2 of m_shown.
    const int at = m_allowNone ? index - 1 : index;
    // A node deleted since the list was built reads as null.
    KxNode *node = (at >= 0 && at < m_shown.size()) ? m_shown.at(at).data() : nullptr;
    if (node == m_current)
        return;
    m_current = node;
    emit selectionChanged(node);
}
