/*
 * Moves a node's layers between the scene file and the pane. Loading collects the node and the
 * layers through setPointer; postLoadFile then settles the owner and gives the layers to the
 * pane's group, which becomes their parent. Saving goes the other way and reads the group when
 * there is one. Until a group takes them, the loaded layers belong to this item.
 */
#include "kxswayelementdata.h"

#include "kxswayfilecheck.h"
#include "kxswaylayer.h"
#include "kxswaylayergroup.h"
#include "kxswaylayerview.h"
#include "kxswaypane.h"

#include "kxinfile.h"
#include "kxnode.h"
#include "kxoutfile.h"

namespace {

enum Section : short {
    NodeSection = 0x200,
    LayersSection = 0x201,
};

}

KxSwayElementData::KxSwayElementData()
    : KxElementData(QStringLiteral("SwayData"), true)
{
}

KxSwayElementData::~KxSwayElementData()
{
    // The member list is emptied before the layers go, so nothing that runs during their
    // destruction finds a deleted entry in it.
    const QList<KxSwayLayer *> held = layers;
    layers.clear();
    qDeleteAll(held);
}

void KxSwayElementData::setNode(KxNode *newNode)
{
    node = newNode;
}

bool KxSwayElementData::layersToSave(QList<KxSwayLayer *> *list) const
{
    // The node is held by a QPointer, so one that has been deleted reads as null and nothing is
    // written.
    if (!node)
        return false;
    KxSwayPane *pane = KxSwayPane::find();
    KxSwayLayerGroup *group = pane ? pane->getLayerGroupByNode(node) : nullptr;
    if (!group) {
        // No window: what the file brought, if anything.
        *list = layers;
        return !layers.isEmpty();
    }
    // Hidden layers too, in the group's order; a group without layers
    // comes back without layers.
    for (int i = 0; i < group->layerCount(); ++i)
        list->append(group->layerAt(i));
    return true;
}

void KxSwayElementData::save(KxOutFile *file) const
{
    QList<KxSwayLayer *> list;
    if (!layersToSave(&list))
        return;
    file->writePointerSection(NodeSection, node.data(), 0);
    file->startSection(LayersSection);
    for (int i = 0; i < list.size(); ++i)
        file->writePointer(list.at(i), short(i));
    file->endSection();
    KxElementData::save(file);
}

void KxSwayElementData::loadSection(KxInFile *file, short id)
{
    switch (id) {
    case NodeSection:
        file->readPointer();
        break;
    case LayersSection:
        // Keeps reading until readPointer returns something other than zero, so the section needs
        // no layer count.
        while (file->readPointer() == 0) {
        }
        break;
    default:
        KxElementData::loadSection(file, id);
        break;
    }
}

void KxSwayElementData::setPointer(const KxInFile *file, short id, short index, KxBase *object)
{
    switch (id) {
    case NodeSection: {
        KxNode *target = nullptr;
        // A reference that fails to resolve leaves the node as it was; postLoadFile can still set
        // it from the owner.
        if (KxSwayFileCheck::resolve(file, this, id, object, &target))
            setNode(target);
        break;
    }
    case LayersSection:
        if (auto *layer = KxSwayFileCheck::adopt<KxSwayLayer>(file, this, id, object))
            layers.append(layer);
        break;
    default:
        KxElementData::setPointer(file, id, index, object);
        break;
    }
}

void KxSwayElementData::postLoadFile(const KxInFile *file)
{
    KxElementData::postLoadFile(file);
    // An older plug-in's item that this one replaces.
    if (node && node->findDataItem(QStringLiteral("Spatial Data")))
        node->deleteDataItem(QStringLiteral("Spatial Data"));

    // The item belongs to the node that carries it, whatever the file said.
    if (auto *owner = qobject_cast<KxNode *>(getOwner())) {
        if (owner != node)
            setNode(owner);
    }
    handLayersToPane();
}

void KxSwayElementData::handLayersToPane()
{
    KxSwayPane *pane = KxSwayPane::find();
    if (!pane || !node)
        return;
    KxSwayLayerGroup *group = pane->getLayerGroupByNode(node);
    // A node the pane has no group for is announced through nodeAdded; if that gives none either,
    // the layers stay held here.
    if (!group) {
        pane->nodeAdded(node);
        group = pane->getLayerGroupByNode(node);
        if (!group)
            return;
    }
    // The loaded layers replace the group's, its first "Layer 1" among them.
    while (group->layerCount() > 0)
        group->removeLayer(group->layerAt(0));

    // Clearing the member before the hand-over leaves the destructor nothing to delete, since the
    // layers are the group's from here on.
    const QList<KxSwayLayer *> loaded = layers;
    layers.clear();
    for (KxSwayLayer *layer : loaded) {
        layer->setParent(group);
        if (KxSwayLayerView *view = layer->getView()) {
            view->setParent(group);
            view->move(0, 0);
            view->hide();
        }
        // Each becomes the current tab, so the last one ends current.
        group->addLayerTab(layer);
    }
}
