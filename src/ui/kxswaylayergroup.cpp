#include "kxswaylayergroup.h"

#include "kxswaylayer.h"
#include "kxswaylayerview.h"

#include "kxapplication.h"
#include "kxhelpmgr.h"

KxSwayLayerGroup::KxSwayLayerGroup(KxSwayPane *ownerPane, KxNode *forNode, QWidget *parent, const QString &name)
    : QTabWidget(parent), pane(ownerPane), node(forNode)
{
    setObjectName(name);
    setUsesScrollButtons(true);
    addLayer(uniqueLayerName());
    if (KxHelpMgr *help = kxApp->getHelpMgr())
        help->setOnlineHelp(this);
}

KxSwayLayerGroup::~KxSwayLayerGroup()
{
    // Hidden layers and layers without a view belong to the group as well.
    // The views go with the tab widget.
    const QList<KxSwayLayer *> owned = layers;
    layers.clear();
    qDeleteAll(owned);
}

QString KxSwayLayerGroup::uniqueLayerName() const
{
    for (int n = 1;; ++n) {
        const QString name = tr("Layer %1").arg(n);
        if (!findLayer(name))
            return name;
    }
}

KxSwayLayer *KxSwayLayerGroup::addLayer(const QString &title)
{
    const QString name = title.isEmpty() ? uniqueLayerName() : title;
    auto *layer = new KxSwayLayer(pane, this, name, QStringLiteral("Layer"));
    layer->setNode(node);
    addLayerTab(layer);
    return layer;
}

void KxSwayLayerGroup::addLayerTab(KxSwayLayer *layer)
{
    if (!layer || layers.contains(layer))
        return;
    // Without a user interface a layer has no view and so no tab.
    if (KxSwayLayerView *view = layer->getView())
        setCurrentIndex(addTab(view, layer->getTitle()));
    layers.append(layer);
    // Only the address is used: the layer is gone. The tab goes with the
    // view by itself.
    connect(layer, &QObject::destroyed, this, [this, layer] { layers.removeAll(layer); });
}

void KxSwayLayerGroup::removeLayer(KxSwayLayer *layer)
{
    // Only a layer of this group is deleted.
    if (!layer || !layers.contains(layer))
        return;
    removeLayerTab(layer);
    layers.removeOne(layer);
    // The command may come from the view's own press handler or menu, which
    // still run on the stack: the view goes when control is back in the
    // event loop. The layer is no widget and goes at once, so nothing keys
    // or blends through it meanwhile; the view holds it by a QPointer.
    if (QWidget *view = layer->getView()) {
        view->hide();
        view->deleteLater();
    }
    delete layer;
}

void KxSwayLayerGroup::deleteActiveLayer()
{
    if (count() > 0 && currentWidget())
        removeLayer(layerOfPage(currentWidget()));
}

void KxSwayLayerGroup::deleteAllLayers()
{
    while (count() > 0) {
        KxSwayLayer *layer = layerOfPage(widget(0));
        if (!layer) {
            // A page that is no layer's view: drop the tab, not the widget.
            removeTab(0);
            continue;
        }
        removeLayer(layer);
    }
}

void KxSwayLayerGroup::deleteEmptyDefaultLayer()
{
    if (count() != 1 || tabText(0) != QLatin1String("Layer 1"))
        return;
    KxSwayLayer *layer = layerOfPage(currentWidget());
    if (layer && layer->getNumPoses() == 0)
        removeLayer(layer);
}

void KxSwayLayerGroup::renameActiveLayer(const QString &title)
{
    QWidget *page = currentWidget();
    if (!page)
        return;
    setTabText(currentIndex(), title);
    if (KxSwayLayer *layer = layerOfPage(page))
        layer->setTitle(title);
}

void KxSwayLayerGroup::hideLayer(const QString &title)
{
    KxSwayLayer *layer = findLayer(title);
    if (!layer)
        return;
    removeLayerTab(layer);
    relayout();
}

void KxSwayLayerGroup::showLayer(const QString &title)
{
    KxSwayLayer *layer = findLayer(title);
    if (!layer)
        return;
    removeLayerTab(layer);
    if (KxSwayLayerView *view = layer->getView())
        addTab(view, layer->getTitle());
    relayout();
}

void KxSwayLayerGroup::hideAllLayers(bool hide)
{
    for (KxSwayLayer *layer : qAsConst(layers)) {
        removeLayerTab(layer);
        KxSwayLayerView *view = layer->getView();
        if (!hide && view) {
            addTab(view, layer->getTitle());
            view->update();
        }
    }
    relayout();
}

KxSwayLayer *KxSwayLayerGroup::layerAt(int index) const
{
    return layers.value(index, nullptr);
}

KxSwayLayer *KxSwayLayerGroup::getActiveLayer() const
{
    return layerOfPage(currentWidget());
}

KxSwayLayer *KxSwayLayerGroup::layerOfPage(QWidget *page) const
{
    auto *view = qobject_cast<KxSwayLayerView *>(page);
    KxSwayLayer *layer = view ? view->getLayer() : nullptr;
    return layers.contains(layer) ? layer : nullptr;
}

KxSwayLayer *KxSwayLayerGroup::findLayer(const QString &title) const
{
    for (KxSwayLayer *layer : layers) {
        if (layer->getTitle() == title)
            return layer;
    }
    return nullptr;
}

void KxSwayLayerGroup::removeLayerTab(KxSwayLayer *layer)
{
    const int index = layer->getView() ? indexOf(layer->getView()) : -1;
    if (index >= 0)
        removeTab(index);
}

void KxSwayLayerGroup::relayout()
{
    // Hiding and showing lays the tabs out again. A group that is not on
    // screen (another node's group behind it) must stay hidden.
    if (isVisible()) {
        hide();
        show();
    }
}
