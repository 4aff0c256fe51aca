#include "kxstyle.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

KxStyle::KxStyle(QStyle *base)
    : QProxyStyle(base ? base : QStyleFactory::create(QStringLiteral("Fusion")))
{
}

KxStyle::~KxStyle() = default;

int KxStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_DotSize)
        return 11;
    if (metric == PM_ControlPointSize)
        return 9;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QColor KxStyle::dotColor(QStyle::State state)
{
    if (state & QStyle::State_Selected)
        return QColor(230, 80, 40);
    if (state & QStyle::State_Active)
        return QColor(60, 170, 80);
    return QColor(70, 110, 200);
}

void KxStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                            const QWidget *widget) const
{
    if (!option || !painter || (element != PE_Dot && element != PE_ControlPoint)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (element == PE_Dot) {
        const QColor fill = dotColor(option->state);
        painter->setPen(QPen(fill.darker(160), 1.0));
        painter->setBrush(fill);
        painter->drawEllipse(r);
    } else {
        // A ringed cross-hair that stays visible over dots of any kind.
        const QColor ink = option->palette.color(QPalette::Highlight);
        painter->setPen(QPen(Qt::black, 1.0));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(r);
        painter->setPen(QPen(ink, 2.0));
        const QPointF c = r.center();
        painter->drawLine(QPointF(r.left(), c.y()), QPointF(r.right(), c.y()));
        painter->drawLine(QPointF(c.x(), r.top()), QPointF(c.x(), r.bottom()));
    }
    painter->restore();
}
