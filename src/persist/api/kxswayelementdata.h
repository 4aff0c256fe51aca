#ifndef KXSWAYELEMENTDATA_H
#define KXSWAYELEMENTDATA_H

#include "kxelementdata.h"
#include "kxnode.h"

#include <QList>
#include <QPointer>

class KxSwayLayer;

// The data item that carries a node's layers in the scene file. Saving
// writes the layers of the node's layer group; loading recreates them and
// hands them to the pane, which replaces the group's layers with them.
class KxSwayElementData : public KxElementData
{
    Q_OBJECT
public:
    KxSwayElementData();
    // Deletes the layers it still holds.
    ~KxSwayElementData() override;

    void loadSection(KxInFile *file, short id) override;
    void postLoadFile(const KxInFile *file) override;
    void setPointer(const KxInFile *file, short id, short index, KxBase *object) override;
    void save(KxOutFile *file) const override;

    void setNode(KxNode *node);
    KxNode *getNode() const { return node; }

    // Layers read from a file that no pane has taken: without a window they
    // stay here, and saving writes them back.
    const QList<KxSwayLayer *> &getLayers() const { return layers; }

private:
    // The layers a save writes: the group's, or without a group those still
    // held. False when nothing is to be written at all.
    bool layersToSave(QList<KxSwayLayer *> *list) const;
    void handLayersToPane();

    QList<KxSwayLayer *> layers;
    QPointer<KxNode> node;
};

#endif
