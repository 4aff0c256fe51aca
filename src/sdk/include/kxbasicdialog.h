#ifndef KXBASICDIALOG_H
#define KXBASICDIALOG_H

#include "kxglobal.h"

#include <QDialog>

class QDialogButtonBox;
class QLayout;
class QVBoxLayout;

// A dialog with a content area above OK and Cancel. Enter accepts, Escape
// and closing the window reject.
class KXCORE_EXPORT KxBasicDialog : public QDialog
{
    Q_OBJECT
public:
    explicit KxBasicDialog(QWidget *parent = nullptr, const QString &name = QString());
    ~KxBasicDialog() override;

    // Takes ownership of the layout and adds it to the content area.
    void addLayout(QLayout *layout, int stretch = 0);
    void addWidget(QWidget *widget, int stretch = 0);
    QDialogButtonBox *buttonBox() const { return m_buttons; }

public Q_SLOTS:
    void accept() override;
    void reject() override;

private:
    QVBoxLayout *m_content;
    QDialogButtonBox *m_buttons;
};

#endif
