#ifndef KXSWAYFILTERFRAME_H
#define KXSWAYFILTERFRAME_H

#include "kxfileioframe.h"

#include <QStringList>

class QRadioButton;
class QTreeWidget;

// The options of a preset save: all layers of the selected figure, or only
// those checked in the list.
class KxSwayFilterFrame : public KxFileIOFrame
{
    Q_OBJECT
public:
    KxSwayFilterFrame();
    ~KxSwayFilterFrame() override;

    // Fills the selected layer keys from the frame's choice.
    void applySelection() override;

    QTreeWidget *getLayerList() const { return layerList; }
    QRadioButton *getSaveAllButton() const { return saveAllButton; }
    QRadioButton *getSaveFromListButton() const { return saveFromListButton; }

    // The keys (title, '_', index in the group) of the layers the last
    // applied frame chose; one list for the whole plug-in.
    static QStringList selectedLayerKeys();

private:
    QTreeWidget *layerList;
    QRadioButton *saveAllButton;
    QRadioButton *saveFromListButton;
};

#endif
