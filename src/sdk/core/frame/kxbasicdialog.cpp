/*
 * Builds a dialog with a stretching content column above a row of OK and Cancel. Callers fill the
 * column through addLayout and addWidget, which skip null. The buttons end in accept and reject.
 */
#include "kxbasicdialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

KxBasicDialog::KxBasicDialog(QWidget *parent, const QString &name)
    : QDialog(parent)
{
    setObjectName(name);
    auto *layout = new QVBoxLayout(this);
    m_content = new QVBoxLayout;
    layout->addLayout(m_content, 1);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(m_buttons);
    // accept and reject are virtual in QDialog, so a derived class that overrides them is reached
    // from these buttons too.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &KxBasicDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &KxBasicDialog::reject);
}

KxBasicDialog::~KxBasicDialog() = default;

void KxBasicDialog::addLayout(QLayout *layout, int stretch)
{
    if (layout)
        m_content->addLayout(layout, stretch);
}

void KxBasicDialog::addWidget(QWidget *widget, int stretch)
{
    if (widget)
        m_content->addWidget(widget, stretch);
}

void KxBasicDialog::accept()
{
    QDialog::accept();
}

void KxBasicDialog::reject()
{
    QDialog::reject();
}
