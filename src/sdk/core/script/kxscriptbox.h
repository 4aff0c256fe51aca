#ifndef KXSCRIPTBOX_H
#define KXSCRIPTBOX_H

#include "kxglobal.h"

#include <QGroupBox>
#include <QScriptable>

// `new KxGroupBox(title)` in scripts, and `new KxWidget()` (a group box
// without frame or title) as a plain container: widgets stacked vertically,
// or side by side after setHorizontal(true). The title, checkable and
// checked properties are the group box's own.
class KxScriptBox : public QGroupBox, protected QScriptable
{
    Q_OBJECT
public:
    explicit KxScriptBox(const QString &title = QString(), QWidget *parent = nullptr);

public Q_SLOTS:
    void addWidget(QObject *widget);
    void addStretch();
    void addSpacing(int size);
    void setMargin(int margin);
    void setSpacing(int spacing);
    // Only before the first widget is added.
    void setHorizontal(bool horizontal);
    void setFramed(bool framed) { setFlat(!framed); }
};

#endif
