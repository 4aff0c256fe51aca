/*
 * A dialog that scripts fill from top to bottom and then run with exec(). The constructor installs
 * the box layout that the adding methods fetch again through KxScriptLayout.
 */
#include "kxscriptdialog.h"

#include "kxapplication.h"
#include "kxdialogservice.h"
#include "kxscriptlayout.h"

#include <QBoxLayout>
#include <QPushButton>

KxScriptDialog::KxScriptDialog(const QString &caption, QWidget *parent)
    : QDialog(parent ? parent : kxApp->getDialogParent())
{
    setObjectName(QStringLiteral("KxDialog"));
    setWindowTitle(caption);
    new QVBoxLayout(this);
}

void KxScriptDialog::addWidget(QObject *widget)
{
    KxScriptLayout::addWidget(this, widget, context());
}

void KxScriptDialog::addStretch()
{
    KxScriptLayout::boxLayout(this)->addStretch();
}

void KxScriptDialog::addSpacing(int size)
{
    KxScriptLayout::boxLayout(this)->addSpacing(size);
}

void KxScriptDialog::setMargin(int margin)
{
    KxScriptLayout::boxLayout(this)->setContentsMargins(margin, margin, margin, margin);
}

void KxScriptDialog::setSpacing(int spacing)
{
    KxScriptLayout::boxLayout(this)->setSpacing(spacing);
}

QObject *KxScriptDialog::addButton(const QString &text)
{
    auto *button = new QPushButton(text, this);
    // Goes to the end of the layout as it is now, so widgets added later appear below the button.
    // It is not marked as script made, so mayTake() refuses to move it into another container.
    KxScriptLayout::boxLayout(this)->addWidget(button);
    return button;
}

void KxScriptDialog::fixSize()
{
    // The constraint stays active: the layout keeps the dialog at its size hint, also when the
    // contents change later.
    if (QLayout *box = layout())
        box->setSizeConstraint(QLayout::SetFixedSize);
}

int KxScriptDialog::exec()
{
    if (!kxApp->usingInterface())
        return QDialog::Rejected;
    // Scripted answers in tests; the service would call back here otherwise.
    if (KxDialogService::isScripted())
        return KxDialogService::exec(this);
    return QDialog::exec();
}
