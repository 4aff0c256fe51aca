#ifndef KXE2ESESSION_H
#define KXE2ESESSION_H

#include <QImage>
#include <QLocalSocket>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// One posewright on its own Xvfb display, driven only through the X server
// (xdotool) and watched through screenshots of the display and the
// program's test probe. Everything it makes lives in its own folder.
class KxE2eSession
{
public:
    KxE2eSession();
    ~KxE2eSession();

    // The tools the sessions need, or an empty text when all are there.
    static QString missingTools();

    bool startDisplay(QString *error);
    // Starts posewright with the demo figure unless `args` brings its own
    // scene or figure, and waits until its window is mapped and the probe answers.
    bool startApp(const QStringList &args, QString *error);
    bool isRunning();
    // Waits for posewright to end; its exit code, or -1.
    int waitForExit(int timeoutMs = 60000);
    QString appOutput();

    // Runs script code in posewright; *ok false on a script error or a
    // broken connection (the text then says why).
    QString script(const QString &code, bool *ok = nullptr);
    QRect rect(const QString &code);  // a script result "x y w h"
    QPoint point(const QString &code);  // a script result "x y"
    // Polls until the condition holds; false after the timeout.
    static bool waitFor(const std::function<bool()> &condition, int timeoutMs = 30000);
    // The same, false at once when posewright has ended.
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 30000);
    // How posewright ended ("running", "crashed", "exit code N").
    QString state();

    bool xdo(const QStringList &args);
    bool move(QPoint p);
    bool click(QPoint p, int button = 1);
    bool press(QPoint p, int button = 1);
    bool release(int button = 1);
    bool key(const QString &keys);
    bool type(const QString &text);
    // Gives the main window the keyboard (there is no window manager).
    bool focusMainWindow();

    // The display's pixels in that rectangle of the screen, as the user sees them.
    QImage grab(const QRect &area);
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QProcess m_xvfb;
    QProcess m_app;
    QLocalSocket m_probe;
    QString m_display;
    QString m_output;
    QString m_window;  // X id of the main window
};

// Pixels that differ by more than a little in any channel.
int kxChangedPixels(const QImage &a, const QImage &b);

#endif
