/*
 * Tells scripts about the running application and held modifier keys, and lets them show a busy
 * cursor. Qt stacks override cursors, so each successful set needs its own clear, and m_busy
 * counts those still open. Without an interface the key queries return false and setBusyCursor()
 * does nothing.
 */
#include "kxappscript.h"

#include "kxapplication.h"
#include "kxscriptengine.h"

#include <QApplication>
#include <QCursor>

KxAppScript::KxAppScript(KxScriptEngine *engine) : QObject(engine), m_engine(engine)
{
    setObjectName(QStringLiteral("App"));
}

bool KxAppScript::usingInterface() const
{
    return kxApp->usingInterface();
}

QString KxAppScript::getResourcesPath() const
{
    return kxApp->getResourcesPath();
}

QString KxAppScript::getScriptFileName() const
{
    return m_engine->currentFileName();
}

// Without a window no keys can be held.
bool KxAppScript::shiftPressed() const
{
    return kxApp->usingInterface() && (QApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
}

bool KxAppScript::ctrlPressed() const
{
    return kxApp->usingInterface() && (QApplication::queryKeyboardModifiers() & Qt::ControlModifier);
}

void KxAppScript::setBusyCursor()
{
    if (!kxApp->usingInterface())
        return;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ++m_busy;
}

void KxAppScript::clearBusyCursor()
{
    // A surplus clear must not pop an override cursor that other code has pushed.
    if (m_busy == 0)
        return;
    QApplication::restoreOverrideCursor();
    --m_busy;
}
