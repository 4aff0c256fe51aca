/*
 * A group box that scripts fill with widgets, spacing and stretches. The constructor installs a
 * box layout, and the other layout methods fetch it through KxScriptLayout::boxLayout(), so it has
 * to stay a QBoxLayout.
 */
#include "kxscriptbox.h"

#include "kxscriptlayout.h"

#include <QBoxLayout>
#include <QScriptContext>

KxScriptBox::KxScriptBox(const QString &title, QWidget *parent) : QGroupBox(title, parent)
{
    setObjectName(QStringLiteral("KxGroupBox"));
    new QVBoxLayout(this);
}

void KxScriptBox::addWidget(QObject *widget)
{
    KxScriptLayout::addWidget(this, widget, context());
}

void KxScriptBox::addStretch()
{
    KxScriptLayout::boxLayout(this)->addStretch();
}

void KxScriptBox::addSpacing(int size)
{
    KxScriptLayout::boxLayout(this)->addSpacing(size);
}

void KxScriptBox::setMargin(int margin)
{
    KxScriptLayout::boxLayout(this)->setContentsMargins(margin, margin, margin, margin);
}

void KxScriptBox::setSpacing(int spacing)
{
    KxScriptLayout::boxLayout(this)->setSpacing(spacing);
}

void KxScriptBox::setHorizontal(bool horizontal)
{
    QBoxLayout *layout = KxScriptLayout::boxLayout(this);
    // count() includes stretches and spacings as well as widgets, so an addStretch() before
    // setHorizontal(true) already causes the error.
    if (layout->count() > 0) {
        if (context())
            context()->throwError(QStringLiteral("setHorizontal must come before the first widget"));
        return;
    }
    layout->setDirection(horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}
