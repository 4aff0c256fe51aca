#ifndef KXSCRIPTDIALOG_H
#define KXSCRIPTDIALOG_H

#include "kxglobal.h"

#include <QDialog>
#include <QScriptable>

// `new KxDialog(caption)` in scripts: a dialog with a vertical layout.
// Without a window exec() shows nothing and answers 0 (rejected).
class KxScriptDialog : public QDialog, protected QScriptable
{
    Q_OBJECT
public:
    explicit KxScriptDialog(const QString &caption = QString(), QWidget *parent = nullptr);

public Q_SLOTS:
    void setCaption(const QString &caption) { setWindowTitle(caption); }
    QString getCaption() const { return windowTitle(); }
    void addWidget(QObject *widget);
    void addStretch();
    void addSpacing(int size);
    void setMargin(int margin);
    void setSpacing(int spacing);
    // A push button at the bottom; returned so that scripts connect it.
    QObject *addButton(const QString &text);
    // Fixes the dialog at the size its contents ask for; it can no longer
    // be resized.
    void fixSize();
    int exec() override;
};

#endif
