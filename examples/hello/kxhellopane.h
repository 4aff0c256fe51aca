#ifndef KXHELLOPANE_H
#define KXHELLOPANE_H

#include "kxpane.h"

class QLabel;

// A pane that names the selected node.
class KxHelloPane : public KxPane
{
    Q_OBJECT
public:
    KxHelloPane();

public Q_SLOTS:
    void refresh() override;
    QString getText() const;

private:
    QLabel *m_label;
};

#endif
