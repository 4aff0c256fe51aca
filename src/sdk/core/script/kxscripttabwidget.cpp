#include "kxscripttabwidget.h"

#include <QScriptContext>

KxScriptTabWidget::KxScriptTabWidget(QWidget *parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("KxTabWidget"));
}

int KxScriptTabWidget::addPage(QObject *page, const QString &label)
{
    auto *widget = qobject_cast<QWidget *>(page);
    if (!widget) {
        if (context())
            context()->throwError(QScriptContext::TypeError, QStringLiteral("addPage needs a widget"));
        return -1;
    }
    return addTab(widget, label);
}
