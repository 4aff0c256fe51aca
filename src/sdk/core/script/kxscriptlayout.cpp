/*
 * Decides which widgets a script container may take and puts them into its box layout. A dynamic
 * property set by markScriptMade() carries the permission from a widget's creation to the later
 * check in mayTake(). addWidget() runs that check first and touches the layout only when it
 * passes.
 */
#include "kxscriptlayout.h"

#include <QBoxLayout>
#include <QScriptContext>
#include <QVariant>
#include <QWidget>

namespace KxScriptLayout {

namespace {
const char ScriptMadeProperty[] = "_kx_scriptMade";
}

// Makes a vertical layout only when the owner has none. An owner with another kind of layout gets
// null, because a widget can hold just one.
QBoxLayout *boxLayout(QWidget *owner)
{
    auto *layout = qobject_cast<QBoxLayout *>(owner->layout());
    if (!layout && !owner->layout())
        layout = new QVBoxLayout(owner);
    return layout;
}

void markScriptMade(QObject *widget)
{
    if (widget)
        widget->setProperty(ScriptMadeProperty, true);
}

bool mayTake(QWidget *owner, QObject *child, const char *what, QScriptContext *context)
{
    auto *widget = qobject_cast<QWidget *>(child);
    QString problem;
    // A failed cast covers null and objects that are not widgets; the owner itself is refused in
    // the same way.
    if (!widget || widget == owner)
        problem = QStringLiteral("%1 needs a widget").arg(QLatin1String(what));
    else if (!widget->property(ScriptMadeProperty).toBool())
        problem = QStringLiteral("%1 takes only widgets that a script made").arg(QLatin1String(what));
    else if (widget->isAncestorOf(owner))
        problem = QStringLiteral("%1 cannot take a widget that holds this one").arg(QLatin1String(what));
    // Without a context, as when called from C++, the refusal shows only in the return value.
    if (problem.isEmpty())
        return true;
    if (context)
        context->throwError(QScriptContext::TypeError, problem);
    return false;
}

bool addWidget(QWidget *owner, QObject *child, QScriptContext *context)
{
    if (!mayTake(owner, child, "addWidget", context))
        return false;
    QBoxLayout *layout = boxLayout(owner);
    if (!layout) {
        if (context)
            context->throwError(QScriptContext::TypeError, QStringLiteral("addWidget needs a box layout"));
        return false;
    }
    // The static cast relies on mayTake() having proved that child is a QWidget. Adding it also
    // makes the owner its parent.
    layout->addWidget(static_cast<QWidget *>(child));
    return true;
}

}
