#ifndef KXDIALOGSERVICE_H
#define KXDIALOGSERVICE_H

#include "kxglobal.h"

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

// What the program asks the user: one request to KxDialogService.
struct KXCORE_EXPORT KxDialogRequest
{
    enum Kind { OpenFile, SaveFile, Message, Text, Dialog };

    Kind kind = Message;
    QString name;          // object name of the dialog, when it has one
    QString caption;
    QString text;          // message text, or the label of a text question
    QString start;         // start folder or file name; start text of a text question
    QString filter;        // file dialogs
    QStringList buttons;   // message boxes: the button texts, in order
    QDialog *dialog = nullptr;  // Dialog: the dialog that would be shown
};

// An answer to one request. A file dialog takes `text` as the chosen file
// name, a text question as the typed text; a message box takes `button`,
// the index into the request's buttons; other dialogs only `accepted`.
struct KXCORE_EXPORT KxDialogAnswer
{
    bool accepted = false;
    QString text;
    int button = -1;

    static KxDialogAnswer cancel() { return {}; }
    static KxDialogAnswer file(const QString &fileName) { return {true, fileName, -1}; }
    static KxDialogAnswer typed(const QString &text) { return {true, text, -1}; }
    static KxDialogAnswer accept() { return {true, QString(), -1}; }
    // The button whose text (without '&') is `buttonText`.
    static KxDialogAnswer click(const QString &buttonText) { return {true, buttonText, -2}; }
};

// The one place through which kxcore, posewright and plug-ins ask for file
// names and answers to questions. Every call is modal and returns the
// user's answer; none throws.
//
// Tests never poll for modal widgets. They install a responder instead,
// which answers each request at once without showing anything:
//
//     KxScriptedDialogs dialogs;                       // installs itself
//     dialogs.answers << KxDialogAnswer::file(path)    // the save dialog
//                     << KxDialogAnswer::click("Yes"); // "replace it?"
//     window->saveSceneAsDialog();
//     QCOMPARE(dialogs.unexpected, 0);
//     QCOMPARE(dialogs.seen.size(), 2);                // what was asked
//
// File dialogs behave the same either way: a save name typed without a
// suffix gets `defaultSuffix`, and replacing an existing file is asked
// through message() so that scripted answers meet the same question.
class KXCORE_EXPORT KxDialogService
{
public:
    using Responder = std::function<KxDialogAnswer(const KxDialogRequest &)>;

    // Null puts the real dialogs back. Returns the responder it replaces.
    static Responder setResponder(Responder responder);
    static bool isScripted();

    static QString getOpenFileName(QWidget *parent, const QString &caption, const QString &start,
                                   const QString &filter, const QString &name = QString());
    static QString getSaveFileName(QWidget *parent, const QString &caption, const QString &start,
                                   const QString &filter, const QString &defaultSuffix = QString(),
                                   const QString &name = QString(), bool confirmOverwrite = true);

    // A message box with standard buttons; returns the button chosen, the
    // escape button (Cancel, No, or the only one) when it is closed.
    static QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                               const QString &text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton warning(QWidget *parent, const QString &caption, const QString &text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static void about(QWidget *parent, const QString &caption, const QString &text);

    // A message box with buttons of the given texts; returns the index of
    // the one chosen, `escapeIndex` when it is closed.
    static int choose(QWidget *parent, QMessageBox::Icon icon, const QString &caption, const QString &text,
                      const QStringList &buttons, int defaultIndex = 0, int escapeIndex = -1);

    // A one-line text question; `ok` tells whether it was answered.
    static QString getText(QWidget *parent, const QString &caption, const QString &label,
                           const QString &text = QString(), bool *ok = nullptr);

    // Any other modal dialog: returns QDialog::Accepted or Rejected. A
    // responder sees the dialog in the request and may fill it in first.
    static int exec(QDialog *dialog);
};

// Scripted answers for tests: installs itself for its lifetime and answers
// requests in order from `answers`; a request with none left is cancelled
// and counted in `unexpected`. `seen` records each request as
// "name: caption" for file dialogs and dialogs, the text for questions.
class KXCORE_EXPORT KxScriptedDialogs
{
public:
    using Answer = std::function<KxDialogAnswer(const KxDialogRequest &)>;

    KxScriptedDialogs();
    ~KxScriptedDialogs();
    KxScriptedDialogs(const KxScriptedDialogs &) = delete;
    KxScriptedDialogs &operator=(const KxScriptedDialogs &) = delete;

    KxScriptedDialogs &operator<<(const KxDialogAnswer &answer);
    KxScriptedDialogs &operator<<(const Answer &answer);

    QList<Answer> answers;
    QStringList seen;
    QList<KxDialogRequest> requests;
    int unexpected = 0;

private:
    KxDialogService::Responder m_previous;
};

#endif
