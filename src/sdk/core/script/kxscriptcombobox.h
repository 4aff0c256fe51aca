#ifndef KXSCRIPTCOMBOBOX_H
#define KXSCRIPTCOMBOBOX_H

#include "kxglobal.h"

#include <QComboBox>

// `new KxComboBox()` in scripts; currentText and currentIndex are the combo
// box's own properties.
class KxScriptComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit KxScriptComboBox(QWidget *parent = nullptr);

public Q_SLOTS:
    void addItem(const QString &text) { QComboBox::addItem(text); }
    void addItems(const QStringList &texts) { QComboBox::addItems(texts); }
    QString getItemText(int index) const { return itemText(index); }
    int getCount() const { return count(); }
};

#endif
