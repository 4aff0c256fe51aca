#ifndef KXSWAYLAYERGROUP_H
#define KXSWAYLAYERGROUP_H

#include <QList>
#include <QString>
#include <QTabWidget>

class KxNode;
class KxSwayLayer;
class KxSwayPane;

// The layers of one scene node, one tab per shown layer with the layer's
// view as page. The group owns its layers, hidden ones included.
class KxSwayLayerGroup : public QTabWidget
{
    Q_OBJECT
public:
    KxSwayLayerGroup(KxSwayPane *pane, KxNode *node, QWidget *parent, const QString &name);
    ~KxSwayLayerGroup() override;

    KxSwayPane *getPane() const { return pane; }
    KxNode *getNode() const { return node; }

    // "Layer n" with the smallest n >= 1 that no layer's title uses.
    QString uniqueLayerName() const;
    // A new layer, shown as the current tab; an empty title gets a unique one.
    KxSwayLayer *addLayer(const QString &title);
    // Shows an existing layer as the current tab and takes it into the group.
    void addLayerTab(KxSwayLayer *layer);
    // Deletes a layer of this group and its view.
    void removeLayer(KxSwayLayer *layer);
    void deleteActiveLayer();
    // Deletes the shown layers; hidden ones stay.
    void deleteAllLayers();
    // Drops the automatic first layer: a single "Layer 1" tab without dots.
    void deleteEmptyDefaultLayer();
    void renameActiveLayer(const QString &title);
    void hideLayer(const QString &title);
    // Shows the layer (again) as the last tab.
    void showLayer(const QString &title);
    void hideAllLayers(bool hide);

    int layerCount() const { return layers.size(); }
    KxSwayLayer *layerAt(int index) const;
    // The layer of the current tab, or null.
    KxSwayLayer *getActiveLayer() const;
    KxSwayLayer *layerOfPage(QWidget *page) const;

private:
    KxSwayLayer *findLayer(const QString &title) const;
    void removeLayerTab(KxSwayLayer *layer);
    void relayout();

    KxSwayPane *pane;
    KxNode *node;
    QList<KxSwayLayer *> layers;
};

#endif
