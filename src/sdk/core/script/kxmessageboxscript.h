#ifndef KXMESSAGEBOXSCRIPT_H
#define KXMESSAGEBOXSCRIPT_H

#include "kxglobal.h"

#include <QObject>

// The global `MessageBox` of scripts: warning, information and question
// with the text, the caption and up to three button texts; returns the
// number of the button chosen. It asks through KxDialogService; without a
// window and with no scripted answers the message goes to standard error
// and the first (default) button, 0, is the answer. Private to kxcore.
class KxMessageBoxScript : public QObject
{
    Q_OBJECT
public:
    explicit KxMessageBoxScript(QObject *parent = nullptr);

public Q_SLOTS:
    int warning(const QString &text, const QString &caption = QString(), const QString &button0 = QString(),
                const QString &button1 = QString(), const QString &button2 = QString());
    int information(const QString &text, const QString &caption = QString(), const QString &button0 = QString(),
                    const QString &button1 = QString(), const QString &button2 = QString());
    int question(const QString &text, const QString &caption = QString(), const QString &button0 = QString(),
                 const QString &button1 = QString(), const QString &button2 = QString());

Q_SIGNALS:
    // Every message, also those shown in a window.
    void messageShown(const QString &kind, const QString &caption, const QString &text);

private:
    int show(int icon, const QString &kind, const QString &text, const QString &caption, const QStringList &buttons);
};

#endif
