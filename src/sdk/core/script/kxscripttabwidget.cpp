/*
 * A tab widget whose pages must pass the same mayTake() check as widgets added to the other script
 * containers.
 */
#include "kxscripttabwidget.h"

#include "kxscriptlayout.h"

#include <QScriptContext>

KxScriptTabWidget::KxScriptTabWidget(QWidget *parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("KxTabWidget"));
}

int KxScriptTabWidget::addPage(QObject *page, const QString &label)
{
    if (!KxScriptLayout::mayTake(this, page, "addPage", context()))
        return -1;
    // The cast relies on mayTake() having accepted the page as a widget.
    return addTab(static_cast<QWidget *>(page), label);
}
