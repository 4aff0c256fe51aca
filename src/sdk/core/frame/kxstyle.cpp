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
    if (element == PE_Dot) {
        // A canvas draws many dots on every repaint: each kind and size is
        // rendered once and then copied. The key is a plain number, so that
        // a dot costs no string building.
        const QSize size = option->rect.size();
        if (size.isEmpty())
            return;
        const QStyle::State kind = option->state & (State_Selected | State_Active);
        const quint64 key = (quint64(quint32(kind)) << 32) | (quint64(quint16(size.width())) << 16)
                            | quint64(quint16(size.height()));
        auto found = dotSprites.constFind(key);
        if (found == dotSprites.constEnd()) {
            QPixmap sprite(size);
            sprite.fill(Qt::transparent);
            QPainter p(&sprite);
            p.setRenderHint(QPainter::Antialiasing, true);
            const QColor fill = dotColor(kind);
            p.setPen(QPen(fill.darker(160), 1.0));
            p.setBrush(fill);
            p.drawEllipse(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5));
            p.end();
            // Only a few kinds and sizes are ever drawn; a style asked for
            // many sizes starts over rather than growing without bound.
            if (dotSprites.size() >= MaxDotSprites)
                dotSprites.clear();
            found = dotSprites.insert(key, sprite);
        }
        const QPixmap &sprite = found.value();
        painter->drawPixmap(option->rect.topLeft(), sprite);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // A ringed cross-hair that stays visible over dots of any kind.
    const QColor ink = option->palette.color(QPalette::Highlight);
    painter->setPen(QPen(Qt::black, 1.0));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(r);
    painter->setPen(QPen(ink, 2.0));
    const QPointF c = r.center();
    painter->drawLine(QPointF(r.left(), c.y()), QPointF(r.right(), c.y()));
    painter->drawLine(QPointF(c.x(), r.top()), QPointF(c.x(), r.bottom()));
    painter->restore();
}
