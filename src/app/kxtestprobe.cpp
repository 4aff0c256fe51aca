/*
 * Answers script lines from a local socket and gives those scripts a view of the running widgets.
 * A request travels from accept() to readRequests(), which evaluates it in the window's script
 * engine; the script can call back into this object through the global it is registered as. The
 * lookups by name or text walk the widgets in the order searchOrder() gives and take the first
 * visible match, and an empty string means that nothing matched. The event filter gathers figures
 * on its own between requests, and later calls read them.
 */
#include "kxtestprobe.h"

#include "kxappwindow.h"
#include "kxnode.h"
#include "kxscene.h"
#include "kxscriptengine.h"
#include "kxundostack.h"
#include "kxviewport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScriptValue>
#include <QTabWidget>
#include <QOpenGLWidget>
#include <QTimer>

namespace {
// Takes r in the widget's own coordinates; only its corner is mapped. An 80 by 20 widget whose
// corner is at 100,50 on the screen gives "100 50 80 20".
QString rectText(const QWidget *w, QRect r)
{
    const QPoint p = w->mapToGlobal(r.topLeft());
    return QStringLiteral("%1 %2 %3 %4").arg(p.x()).arg(p.y()).arg(r.width()).arg(r.height());
}

// Works on its own copy of the text, so "&File" compares equal to "File" while the widget keeps
// its mnemonic.
QString plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// Popups and modal dialogs first: they are what the user looks at.
QList<QWidget *> searchOrder()
{
    // A widget can be listed twice, for example a dialog as its own root and again among the
    // children of its parent window. Callers stop at the first match, so the earlier place
    // decides.
    QList<QWidget *> roots;
    if (QWidget *popup = QApplication::activePopupWidget())
        roots << popup;
    if (QWidget *dialog = QApplication::activeModalWidget())
        roots << dialog;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && !roots.contains(top))
            roots << top;
    // Hidden children are listed too; callers have to check isVisible() themselves.
    QList<QWidget *> all;
    for (QWidget *root : qAsConst(roots)) {
        all << root;
        all << root->findChildren<QWidget *>();
    }
    return all;
}
}

KxTestProbe::KxTestProbe(KxAppWindow *window)
    : QObject(window), m_window(window), m_server(new QLocalServer(this))
{
    setObjectName(QStringLiteral("Probe"));
    connect(m_server, &QLocalServer::newConnection, this, &KxTestProbe::accept);
    KxScriptEngine *engine = window->scriptEngine();
    // newQObject() leaves ownership with Qt by default, so the window, as parent, deletes the
    // probe and the script engine does not.
    engine->globalObject().setProperty(QStringLiteral("Probe"), engine->newQObject(this));
    // Filtering on the application shows the presses and releases of every widget, without a
    // filter on each one.
    qApp->installEventFilter(this);
}

KxTestProbe::~KxTestProbe() = default;

// The access option counts only when the socket is made, so it has to be set before listen(). The
// error is written only on failure, and the pointer must not be null then.
bool KxTestProbe::listen(const QString &path, QString *error)
{
    // Only this user may connect: whoever does can run scripts.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);  // left behind by a run that crashed
    if (m_server->listen(path))
        return true;
    *error = QStringLiteral("%1: cannot listen: %2").arg(path, m_server->errorString());
    return false;
}

void KxTestProbe::accept()
{
    // One signal may stand for several waiting connections, so the loop takes them until none is
    // left.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequests(socket); });
        // The server is the socket's parent and would otherwise keep closed sockets until it is
        // deleted itself.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void KxTestProbe::readRequests(QLocalSocket *socket)
{
    // Only whole lines are run. Half a line stays in the socket's buffer until a later readyRead
    // brings the rest, and several lines that came together are answered in order.
    while (socket->canReadLine()) {
        const QString code = QString::fromUtf8(socket->readLine()).trimmed();
        KxScriptEngine *engine = m_window->scriptEngine();
        const QScriptValue value = engine->evaluate(code, QStringLiteral("probe"));
        QString answer;
        if (engine->hasUncaughtException()) {
            answer = QStringLiteral("error ") + value.toString();
            // Without this the exception would still be pending when the next line is checked.
            engine->clearExceptions();
        } else {
            answer = QStringLiteral("ok ") + (value.isUndefined() ? QString() : value.toString());
        }
        // A line break within the value would look like the end of the answer, and the client
        // would take the rest for the answer to its next request.
        answer.replace(QLatin1Char('\n'), QLatin1Char(' '));
        socket->write(answer.toUtf8() + '\n');
        socket->flush();
    }
}

QWidget *KxTestProbe::findWidget(const QString &name) const
{
    // The class name must be the object's exact class: "QWidget" does not find a QLabel, although
    // that derives from it.
    for (QWidget *w : searchOrder())
        if (w->isVisible() && (w->objectName() == name || QLatin1String(w->metaObject()->className()) == name))
            return w;
    return nullptr;
}

QString KxTestProbe::widgetRect(const QString &name) const
{
    const QWidget *w = findWidget(name);
    return w ? rectText(w, w->rect()) : QString();
}

QString KxTestProbe::textRect(const QString &text) const
{
    for (QWidget *w : searchOrder()) {
        if (!w->isVisible())
            continue;
        QString shown;
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            shown = button->text();
        else if (auto *label = qobject_cast<QLabel *>(w))
            shown = label->text();
        else
            continue;
        if (plain(shown) == text)
            return rectText(w, w->rect());
    }
    return QString();
}

QString KxTestProbe::menuItem(const QString &text) const
{
    // With a submenu open, the active popup is the submenu, so entries of the menu it came from
    // are not found.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return QString();
    for (QAction *action : menu->actions()) {
        if (action->isVisible() && plain(action->text()) == text) {
            const QPoint c = menu->mapToGlobal(menu->actionGeometry(action).center());
            return QStringLiteral("%1 %2").arg(c.x()).arg(c.y());
        }
    }
    return QString();
}

QString KxTestProbe::menuBarItem(const QString &text) const
{
    QMenuBar *bar = m_window->menuBar();
    for (QAction *action : bar->actions()) {
        if (action->isVisible() && plain(action->text()) == text) {
            const QPoint c = bar->mapToGlobal(bar->actionGeometry(action).center());
            return QStringLiteral("%1 %2").arg(c.x()).arg(c.y());
        }
    }
    return QString();
}

QString KxTestProbe::menuTexts() const
{
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return QString();
    QStringList texts;
    for (QAction *action : menu->actions())
        if (action->isVisible())
            texts << (action->isSeparator() ? QStringLiteral("-") : plain(action->text()));
    return texts.join(QLatin1Char('|'));
}

QString KxTestProbe::modal() const
{
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
        return QString();
    // Passing the three texts in one arg() call keeps a "%1" inside a window title from being
    // replaced in turn.
    return QStringLiteral("%1|%2|%3").arg(QLatin1String(w->metaObject()->className()), w->objectName(), w->windowTitle());
}

QString KxTestProbe::tabTexts(const QString &className) const
{
    // The first visible widget with the name decides; if it is no tab widget, the search does not
    // go on to another.
    auto *tabs = qobject_cast<QTabWidget *>(findWidget(className));
    if (!tabs)
        return QString();
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts.join(QLatin1Char('|'));
}

QString KxTestProbe::currentTabText(const QString &className) const
{
    auto *tabs = qobject_cast<QTabWidget *>(findWidget(className));
    return tabs ? tabs->tabText(tabs->currentIndex()) : QString();
}

QString KxTestProbe::jointPoint(const QString &nodeName) const
{
    KxViewport *viewport = m_window->viewport();
    KxNode *node = kxScene->findNode(nodeName);
    QPointF pixel;
    // The null check comes first, so the viewport is asked only about a node that exists; pixel is
    // used only when it reports success.
    if (!node || !viewport->jointPosition(node, &pixel))
        return QString();
    const QPoint p = viewport->mapToGlobal(pixel.toPoint());
    return QStringLiteral("%1 %2").arg(p.x()).arg(p.y());
}

int KxTestProbe::undoIndex() const
{
    return KxUndoStack::instance()->index();
}

QString KxTestProbe::undoCaption() const
{
    return KxUndoStack::instance()->undoCaption();
}

// The count starts again at zero even when no widget is found, and then nothing is counted,
// because no event's receiver equals the null m_painted.
bool KxTestProbe::countPaints(const QString &name)
{
    if (m_painted)
        m_painted->removeEventFilter(this);
    m_painted = findWidget(name);
    m_paints = 0;
    if (!m_painted)
        return false;
    // An OpenGL view laid over the widget does its painting.
    if (auto *gl = m_painted->findChild<QOpenGLWidget *>())
        m_painted = gl;
    m_painted->installEventFilter(this);
    return true;
}

bool KxTestProbe::countTimers(QObject *object)
{
    // The list holds guarded pointers because a timer may have been deleted since the last call.
    for (const QPointer<QObject> &timer : qAsConst(m_timers))
        if (timer)
            timer->removeEventFilter(this);
    m_timers.clear();
    m_ticks = 0;
    if (!object)
        return false;
    // Only timers whose QObject parent is the object itself are found, not those of its children;
    // with none the result is false.
    for (QTimer *timer : object->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
        timer->installEventFilter(this);
        m_timers << timer;
    }
    return !m_timers.isEmpty();
}

bool KxTestProbe::eventFilter(QObject *watched, QEvent *event)
{
    // Spontaneous events only: what came from the X server, once per event.
    if (event->spontaneous() && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && watched->isWidgetType()) {
        // Both ends are timed as the program handles them. The timer is invalid until the first
        // press, so a release before that leaves the -1 in place; 1500000 ns become 1.5 ms.
        if (event->type() == QEvent::MouseButtonPress)
            m_pressed.start();
        else if (m_pressed.isValid())
            m_dragMs = m_pressed.nsecsElapsed() / 1e6;
    }
    if (event->type() == QEvent::Paint && watched == m_painted)
        ++m_paints;
    else if (event->type() == QEvent::Timer && qobject_cast<QTimer *>(watched))
        ++m_ticks;
    // The base class returns false, so watched events still reach their receivers.
    return QObject::eventFilter(watched, event);
}
