/*
 * Turns the three script message calls into one shared path that differs only in icon and kind.
 * That path first announces the message by signal, then either writes it to standard error and
 * answers 0, or asks the dialog service with the button texts that are not empty.
 */
#include "kxmessageboxscript.h"

#include "kxapplication.h"
#include "kxdialogservice.h"

#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

KxMessageBoxScript::KxMessageBoxScript(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("MessageBox"));
}

int KxMessageBoxScript::warning(const QString &text, const QString &caption, const QString &button0,
                                const QString &button1, const QString &button2)
{
    return show(QMessageBox::Warning, QStringLiteral("Warning"), text, caption, {button0, button1, button2});
}

int KxMessageBoxScript::information(const QString &text, const QString &caption, const QString &button0,
                                    const QString &button1, const QString &button2)
{
    return show(QMessageBox::Information, QStringLiteral("Information"), text, caption, {button0, button1, button2});
}

int KxMessageBoxScript::question(const QString &text, const QString &caption, const QString &button0,
                                 const QString &button1, const QString &button2)
{
    return show(QMessageBox::Question, QStringLiteral("Question"), text, caption, {button0, button1, button2});
}

int KxMessageBoxScript::show(int icon, const QString &kind, const QString &text, const QString &caption,
                             const QStringList &buttons)
{
    // Emitted before the early return and before the question is asked, so listeners get the
    // message whichever way it is answered.
    emit messageShown(kind, caption, text);
    // Scripted answers (tests) stand in for the window, also without one.
    if (!kxApp->usingInterface() && !KxDialogService::isScripted()) {
        const QString title = caption.isEmpty() ? kind : caption;
        std::fprintf(stderr, "%s: %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
        std::fflush(stderr);
        return 0;
    }
    QStringList labels;
    // Empty texts are dropped, so the answer counts only the buttons kept: with "Yes", "" and "No"
    // the list is Yes, No, and choosing No gives 1.
    for (const QString &label : buttons) {
        if (!label.isEmpty())
            labels << label;
    }
    if (labels.isEmpty())
        labels << QMessageBox::tr("OK");
    const int chosen = KxDialogService::choose(kxApp->getDialogParent(), QMessageBox::Icon(icon), caption, text,
                                               labels, 0, -1);
    // A negative answer names no button and is reported as 0, the same as the first button.
    return chosen < 0 ? 0 : chosen;
}
