#ifndef KXSCRIPTPUSHBUTTON_H
#define KXSCRIPTPUSHBUTTON_H

#include "kxglobal.h"

#include <QPushButton>

// `new KxPushButton(text)` in scripts.
class KxScriptPushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit KxScriptPushButton(const QString &text = QString(), QWidget *parent = nullptr);

public Q_SLOTS:
    // Shows the image file as the button's icon, at the image's own size.
    // False, and the icon unchanged, when the file is no readable image.
    bool setIconFile(const QString &fileName);
};

#endif
