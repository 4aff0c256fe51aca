#include "kxscriptlayout.h"

#include <QBoxLayout>
#include <QScriptContext>
#include <QWidget>

namespace KxScriptLayout {

QBoxLayout *boxLayout(QWidget *owner)
{
    auto *layout = qobject_cast<QBoxLayout *>(owner->layout());
    if (!layout && !owner->layout())
        layout = new QVBoxLayout(owner);
    return layout;
}

bool addWidget(QWidget *owner, QObject *child, QScriptContext *context)
{
    auto *widget = qobject_cast<QWidget *>(child);
    QBoxLayout *layout = boxLayout(owner);
    if (!widget || widget == owner || !layout) {
        if (context)
            context->throwError(QScriptContext::TypeError, QStringLiteral("addWidget needs a widget"));
        return false;
    }
    layout->addWidget(widget);
    return true;
}

}
