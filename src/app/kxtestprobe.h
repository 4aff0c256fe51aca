#ifndef KXTESTPROBE_H
#define KXTESTPROBE_H

#include <QHash>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class KxAppWindow;
class QLocalServer;
class QLocalSocket;

// Lets an end-to-end test look into a running posewright: it listens on a
// local socket (path from POSEWRIGHT_TEST_PROBE), runs each line it reads as
// script code in the window's engine and answers one line, "ok <value>" or
// "error <message>". Scripts see it as `Probe`, which reports what scripts
// otherwise cannot: screen rectangles of widgets and menu entries, undo
// steps, paint and timer counts. Input still has to come through the
// display; the probe only reads.
class KxTestProbe : public QObject
{
    Q_OBJECT
public:
    explicit KxTestProbe(KxAppWindow *window);
    ~KxTestProbe() override;

    // Starts listening; false with a message when the socket cannot be made.
    bool listen(const QString &path, QString *error);

public Q_SLOTS:
    // "x y w h" in screen pixels of the first visible widget with that
    // object or class name (popups and dialogs first), or "" when none.
    QString widgetRect(const QString &name) const;
    // The same for the visible button or label with that text (mnemonics
    // ignored), e.g. a dialog's "OK" or a mode button.
    QString textRect(const QString &text) const;
    // Centre "x y" of the open popup menu's entry, or "".
    QString menuItem(const QString &text) const;
    // Centre "x y" of the main window's menu bar entry, or "".
    QString menuBarItem(const QString &text) const;
    // The open popup menu's entries, separators as "-", joined by "|".
    QString menuTexts() const;
    // "class|object name|title" of the active modal window, or "".
    QString modal() const;
    // Tab texts of the first visible tab widget of that class, joined by "|".
    QString tabTexts(const QString &className) const;
    QString currentTabText(const QString &className) const;
    // Screen "x y" of the joint of the named node in the viewport, or "".
    QString jointPoint(const QString &nodeName) const;
    int undoIndex() const;
    QString undoCaption() const;
    // Counts paint events of the widget (object or class name) and timer
    // events of the object's timers from now on.
    bool countPaints(const QString &name);
    int paints() const { return m_paints; }
    bool countTimers(QObject *object);
    int timerTicks() const { return m_ticks; }
    // Milliseconds from the last left-button press the program received to
    // the release after it, on the program's own clock (-1 before one).
    double lastDragMs() const { return m_dragMs; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void accept();
    void readRequests(QLocalSocket *socket);

private:
    QWidget *findWidget(const QString &name) const;

    KxAppWindow *m_window;
    QLocalServer *m_server;
    QPointer<QWidget> m_painted;
    QList<QPointer<QObject>> m_timers;
    int m_paints = 0;
    int m_ticks = 0;
    QElapsedTimer m_pressed;
    double m_dragMs = -1.0;
};

#endif
