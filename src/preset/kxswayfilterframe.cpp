/*
 * Lets the user choose which layers go into a preset and passes the choice on as keys. The
 * constructor lists the selected figure's layers once, and applySelection later turns rows into
 * keys in a list that outlives the frame, where the filter reads it during the save.
 */
#include "kxswayfilterframe.h"

#include "kxswayfilter.h"
#include "kxswaylayer.h"
#include "kxswaypresetwriter.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Built on first use and shared by all frames; applySelection replaces its content.
QStringList &layerKeys()
{
    static QStringList keys;
    return keys;
}

}

QStringList KxSwayFilterFrame::selectedLayerKeys()
{
    return layerKeys();
}

KxSwayFilterFrame::KxSwayFilterFrame() : KxFileIOFrame(tr("Sway Preset Options"), nullptr, QString())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(5);

    auto *choice = new QWidget(this);
    auto *choiceLayout = new QVBoxLayout(choice);
    choiceLayout->setContentsMargins(0, 0, 0, 0);
    auto *buttons = new QButtonGroup(choice);
    saveAllButton = new QRadioButton(tr("Save All Layers"), choice);
    saveFromListButton = new QRadioButton(tr("Save from List"), choice);
    // The button group makes the two choices exclusive, so checking one clears the other.
    for (QRadioButton *button : {saveAllButton, saveFromListButton}) {
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        buttons->addButton(button);
        choiceLayout->addWidget(button);
    }
    saveAllButton->setChecked(true);
    layout->addWidget(choice);

    layerList = new QTreeWidget(this);
    layerList->setObjectName(QStringLiteral("layerListView"));
    layerList->setRootIsDecorated(false);
    // Starts disabled to match the checked Save All Layers button; the connection below keeps it
    // in step afterwards.
    layerList->setEnabled(false);
    connect(saveFromListButton, &QRadioButton::toggled, layerList, &QWidget::setEnabled);
    layerList->setHeaderLabels({tr("Index"), tr("Name")});
    layerList->setSortingEnabled(true);
    layerList->sortByColumn(0, Qt::AscendingOrder);

    // Without a window the list is never shown, but applying it still
    // chooses all the figure's layers.
    QList<KxSwayLayer *> layers;
    if (KxSwayFilter::getFigureLayers(KxSwayFilter::getSelectedFigure(), &layers) == 0) {
        for (int i = 0; i < layers.size(); ++i) {
            KxSwayLayer *layer = layers.at(i);
            // A null entry gets no row, but i still counts it, so later rows keep their position
            // in the group.
            if (!layer)
                continue;
            auto *item = new QTreeWidgetItem(layerList);
            // A number, so that layer 10 sorts after layer 9.
            item->setData(0, Qt::DisplayRole, i);
            item->setText(1, layer->getTitle());
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Checked);
        }
    }
    layout->addWidget(layerList);
    setMinimumHeight(150);
}

KxSwayFilterFrame::~KxSwayFilterFrame() = default;

void KxSwayFilterFrame::applySelection()
{
    QStringList &keys = layerKeys();
    keys.clear();
    const bool fromList = saveFromListButton->isChecked();
    for (int i = 0; i < layerList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = layerList->topLevelItem(i);
        // Check marks matter only for Save from List; otherwise each row is taken.
        if (fromList && item->checkState(0) != Qt::Checked)
            continue;
        // The index comes from the row's first column, as the sort order may differ from the
        // group's. It also tells equal titles apart: Walk at index 0 becomes Walk_0.
        keys.append(KxSwayPresetWriter::layerKey(item->text(1), item->text(0).toInt()));
    }
}
