/*
 * Puts file, message, text and custom dialogs behind static calls that either show the real Qt
 * dialog or ask an installed responder. With a responder set, a call packs its caption, labels and
 * start value into a request and turns the answer into the result the real dialog would have
 * given. KxScriptedDialogs installs such a responder for its lifetime, plays back queued answers
 * in order and records what was asked. The responder is one shared slot, so whoever replaces it
 * has to put the former one back.
 */
#include "kxdialogservice.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QPushButton>

namespace {

// A function-local static, built on first use. Returning a reference lets setResponder swap it in
// place.
KxDialogService::Responder &responder()
{
    static KxDialogService::Responder r;
    return r;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("KxDialogService", text);
}

// Drops the mnemonic marks, so a button labelled "&Yes" is offered and matched as "Yes".
QString buttonText(const QAbstractButton *button)
{
    return button->text().remove(QLatin1Char('&'));
}

// The index an answer names among the request's buttons, -1 for none.
int chosenIndex(const KxDialogAnswer &answer, const KxDialogRequest &request)
{
    // A cancelled answer names no button, whatever index it carries.
    if (!answer.accepted)
        return -1;
    // -2 marks an answer that names its button by text. The match is exact, against labels already
    // stripped of ampersands; an unknown label gives -1.
    if (answer.button == -2)
        return request.buttons.indexOf(answer.text);
    // With three buttons, 0 to 2 pass through and 3 becomes -1.
    return answer.button >= 0 && answer.button < request.buttons.size() ? answer.button : -1;
}

QString withSuffix(const QString &fileName, const QString &suffix)
{
    // An empty name stays empty, which the caller takes as a cancel. With the suffix "txt",
    // "scene" becomes "scene.txt", but "scene.v2" already has a suffix and is kept.
    if (fileName.isEmpty() || suffix.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + QLatin1Char('.') + suffix;
}

}

KxDialogService::Responder KxDialogService::setResponder(Responder r)
{
    // After the swap r holds the former responder, for the caller to restore later.
    std::swap(responder(), r);
    return r;
}

bool KxDialogService::isScripted()
{
    return bool(responder());
}

QString KxDialogService::getOpenFileName(QWidget *parent, const QString &caption, const QString &start,
                                         const QString &filter, const QString &name)
{
    if (isScripted()) {
        KxDialogRequest request;
        request.kind = KxDialogRequest::OpenFile;
        request.name = name;
        request.caption = caption;
        request.start = start;
        request.filter = filter;
        const KxDialogAnswer answer = responder()(request);
        // A real open dialog only accepts a file that is there.
        return answer.accepted && QFileInfo(answer.text).isFile() ? answer.text : QString();
    }
    QFileDialog dialog(parent, caption, start, filter);
    dialog.setObjectName(name);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString KxDialogService::getSaveFileName(QWidget *parent, const QString &caption, const QString &start,
                                         const QString &filter, const QString &defaultSuffix,
                                         const QString &name, bool confirmOverwrite)
{
    QString at = start;
    // Ends on a cancel, on a name that is free or needs no confirmation, or on a Yes to replacing.
    for (;;) {
        QString chosen;
        if (isScripted()) {
            KxDialogRequest request;
            request.kind = KxDialogRequest::SaveFile;
            request.name = name;
            request.caption = caption;
            request.start = at;
            request.filter = filter;
            const KxDialogAnswer answer = responder()(request);
            if (!answer.accepted)
                return QString();
            chosen = answer.text;
        } else {
            QFileDialog dialog(parent, caption, at, filter);
            dialog.setObjectName(name);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setDefaultSuffix(defaultSuffix);
            // Replacing is asked below, the same for scripted answers.
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return QString();
            chosen = dialog.selectedFiles().constFirst();
        }
        // Done before the existence test, so the name checked is the one returned: "a" with the
        // suffix "txt" asks about "a.txt".
        chosen = withSuffix(chosen, defaultSuffix);
        if (chosen.isEmpty())
            return QString();
        if (!confirmOverwrite || !QFileInfo::exists(chosen))
            return chosen;
        // Under a responder this question is a Message request of its own, so saving over an
        // existing file needs two answers.
        const QMessageBox::StandardButton replace =
            message(parent, QMessageBox::Warning, caption,
                    tr("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(chosen)),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (replace == QMessageBox::Yes)
            return chosen;
        at = chosen;  // back to the dialog, as a file dialog does
    }
}

QMessageBox::StandardButton KxDialogService::message(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                                     const QString &text, QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton)
{
    // Built in scripted mode too, though not shown then, because it supplies the button labels and
    // their order.
    QMessageBox box(icon, caption, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    if (!isScripted())
        return QMessageBox::StandardButton(box.exec());

    KxDialogRequest request;
    request.kind = KxDialogRequest::Message;
    request.caption = caption;
    request.text = text;
    // made and request.buttons run in the same order, so an index into one fits the other.
    const QList<QAbstractButton *> made = box.buttons();
    for (QAbstractButton *button : made)
        request.buttons << buttonText(button);
    const int index = chosenIndex(responder()(request), request);
    if (index >= 0)
        return box.standardButton(made.at(index));
    // Closed: what Escape would give.
    for (QMessageBox::StandardButton escape : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Close,
                                               QMessageBox::Abort}) {
        // The first match in the list wins: Yes | No gives No, Ok | Cancel gives Cancel.
        if (buttons & escape)
            return escape;
    }
    // A lone button is the result however the box is closed. Several buttons with no escape among
    // them, such as Ok | Retry, give NoButton.
    return made.size() == 1 ? box.standardButton(made.constFirst()) : QMessageBox::NoButton;
}

QMessageBox::StandardButton KxDialogService::warning(QWidget *parent, const QString &caption, const QString &text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton)
{
    return message(parent, QMessageBox::Warning, caption, text, buttons, defaultButton);
}

void KxDialogService::about(QWidget *parent, const QString &caption, const QString &text)
{
    if (!isScripted()) {
        QMessageBox::about(parent, caption, text);
        return;
    }
    message(parent, QMessageBox::Information, caption, text, QMessageBox::Ok);
}

int KxDialogService::choose(QWidget *parent, QMessageBox::Icon icon, const QString &caption, const QString &text,
                            const QStringList &buttons, int defaultIndex, int escapeIndex)
{
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton *> made;
    // made keeps the order of the labels passed in, however the platform lays the buttons out, so
    // its indexes are the caller's. The roles are all alike and could not tell the buttons apart.
    for (const QString &label : buttons)
        made << box.addButton(label, QMessageBox::AcceptRole);
    if (defaultIndex >= 0 && defaultIndex < made.size())
        box.setDefaultButton(static_cast<QPushButton *>(made.at(defaultIndex)));
    if (escapeIndex >= 0 && escapeIndex < made.size())
        box.setEscapeButton(made.at(escapeIndex));
    if (!isScripted()) {
        box.exec();
        const int index = made.indexOf(box.clickedButton());
        // When none of the buttons was clicked, escapeIndex comes back unchanged, even if it is
        // outside the list, so a caller can pass -1 for "no choice".
        return index >= 0 ? index : escapeIndex;
    }
    KxDialogRequest request;
    request.kind = KxDialogRequest::Message;
    request.caption = caption;
    request.text = text;
    for (QAbstractButton *button : made)
        request.buttons << buttonText(button);
    const int index = chosenIndex(responder()(request), request);
    return index >= 0 ? index : escapeIndex;
}

QString KxDialogService::getText(QWidget *parent, const QString &caption, const QString &label, const QString &text,
                                 bool *ok)
{
    if (!isScripted())
        return QInputDialog::getText(parent, caption, label, QLineEdit::Normal, text, ok);
    KxDialogRequest request;
    request.kind = KxDialogRequest::Text;
    request.caption = caption;
    request.text = label;
    request.start = text;
    const KxDialogAnswer answer = responder()(request);
    // An accepted empty text and a cancel both return an empty string; only ok tells them apart.
    if (ok)
        *ok = answer.accepted;
    return answer.accepted ? answer.text : QString();
}

int KxDialogService::exec(QDialog *dialog)
{
    if (!dialog)
        return QDialog::Rejected;
    if (!isScripted())
        return dialog->exec();
    KxDialogRequest request;
    request.kind = KxDialogRequest::Dialog;
    request.name = dialog->objectName();
    request.caption = dialog->windowTitle();
    // The responder gets the dialog itself, so it can fill in fields or press buttons before it
    // answers.
    request.dialog = dialog;
    // Clears the result of an earlier run; a leftover Accepted would make the check below skip
    // accept().
    dialog->setResult(QDialog::Rejected);
    const KxDialogAnswer answer = responder()(request);
    // Through the dialog's own slots, which may check or apply its fields;
    // once only, if the responder pressed its OK button already.
    if (!answer.accepted)
        dialog->reject();
    else if (dialog->result() != QDialog::Accepted)
        dialog->accept();
    // Read from the dialog, not from the answer: if an accept() override refuses the input, the
    // result is still Rejected.
    return dialog->result();
}

KxScriptedDialogs::KxScriptedDialogs()
{
    // The lambda captures this, so the object must stay where it is until its destructor restores
    // the former responder.
    m_previous = KxDialogService::setResponder([this](const KxDialogRequest &request) {
        requests << request;
        switch (request.kind) {
        case KxDialogRequest::Message:
        case KxDialogRequest::Text:
            seen << request.text;
            break;
        default:
            seen << request.name + QStringLiteral(": ") + request.caption;
        }
        if (answers.isEmpty()) {
            // With no answer left the dialog is cancelled, and the count lets the owner of the
            // script notice it.
            ++unexpected;
            return KxDialogAnswer::cancel();
        }
        // The answer leaves the queue before it runs, so one that opens another dialog gets the
        // next answer for it.
        return answers.takeFirst()(request);
    });
}

KxScriptedDialogs::~KxScriptedDialogs()
{
    // Nested scripts must go in reverse order of creation, or an older responder would be put back
    // too early.
    KxDialogService::setResponder(m_previous);
}

KxScriptedDialogs &KxScriptedDialogs::operator<<(const KxDialogAnswer &answer)
{
    // Wrapped as a function, so fixed and computed answers share one queue.
    answers << [answer](const KxDialogRequest &) { return answer; };
    return *this;
}

KxScriptedDialogs &KxScriptedDialogs::operator<<(const Answer &answer)
{
    answers << answer;
    return *this;
}
