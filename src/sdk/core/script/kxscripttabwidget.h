#ifndef KXSCRIPTTABWIDGET_H
#define KXSCRIPTTABWIDGET_H

#include "kxglobal.h"

#include <QScriptable>
#include <QTabWidget>

// `new KxTabWidget()` in scripts.
class KxScriptTabWidget : public QTabWidget, protected QScriptable
{
    Q_OBJECT
public:
    explicit KxScriptTabWidget(QWidget *parent = nullptr);

public Q_SLOTS:
    // Returns the index of the new tab, or -1 for something not a widget.
    int addPage(QObject *page, const QString &label);
    QString getTabText(int index) const { return tabText(index); }
    int getCount() const { return count(); }
};

#endif
