/*
 * Polls every 10 ms for the active modal widget and answers it in place of a user. A modal dialog
 * blocks its caller but runs an event loop of its own, so the timer still fires there. Answering
 * closes the dialog and lets the blocked call return.
 */
#include "kxmodalresponder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

KxModalResponder::KxModalResponder(QObject *parent)
    : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &KxModalResponder::poll);
    m_timer.start(10);
}

void KxModalResponder::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal == m_last || !modal->isVisible())
        return;
    // Marked before it is answered, so the next poll passes it over. A deleted widget turns the
    // pointer null, so a new dialog at the same address still counts as new.
    m_last = modal;
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        messages << box->text();
        QAbstractButton *button = messageButton
            ? box->button(QMessageBox::StandardButton(messageButton))
            : static_cast<QAbstractButton *>(box->defaultButton());
        // Null when the box lacks the chosen button or has no default one.
        if (button)
            button->click();
        else
            box->reject();
        return;
    }
    if (auto *dialog = qobject_cast<QDialog *>(modal)) {
        dialogs << QString::fromLatin1(dialog->metaObject()->className());
        if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
            if (!fileName.isEmpty())
                files->selectFile(fileName);
            // Accepting may ask about overwriting in a nested loop, which
            // this timer, still inside poll(), could not answer.
            if (acceptDialogs) {
                QMetaObject::invokeMethod(files, &QDialog::accept, Qt::QueuedConnection);
                return;
            }
        }
        acceptDialogs ? dialog->accept() : dialog->reject();
    }
}
