#ifndef KXMODALRESPONDER_H
#define KXMODALRESPONDER_H

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class QWidget;

// Answers modal dialogs that a call under test opens: message boxes are
// recorded and answered with a chosen button; other dialogs are accepted or
// rejected. A file dialog gets fileName typed in; a question it asks on
// accepting is answered like any message box.
class KxModalResponder : public QObject
{
public:
    explicit KxModalResponder(QObject *parent = nullptr);

    int messageButton = 0;       // QMessageBox::StandardButton; 0: the default
    bool acceptDialogs = true;
    QString fileName;            // typed into a file dialog before it is accepted
    QStringList messages;        // texts of the message boxes seen, in order
    QStringList dialogs;         // class names of the other dialogs seen

private:
    void poll();

    QTimer m_timer;
    QPointer<QWidget> m_last;
};

#endif
