#ifndef KXSTYLE_H
#define KXSTYLE_H

#include "kxglobal.h"

#include <QHash>
#include <QPixmap>
#include <QProxyStyle>

// The host's widget style: the application's base style plus the look of
// pose dots and control points, which plug-ins draw through it.
class KXCORE_EXPORT KxStyle : public QProxyStyle
{
    Q_OBJECT
public:
    static constexpr PixelMetric PM_DotSize = PixelMetric(PM_CustomBase + 0x41);
    static constexpr PixelMetric PM_ControlPointSize = PixelMetric(PM_CustomBase + 0x42);
    // State_Selected and State_Active in the option tell the three kinds of
    // dot apart; neither is a plain dot.
    static constexpr PrimitiveElement PE_Dot = PrimitiveElement(PE_CustomBase + 0x3e);
    static constexpr PrimitiveElement PE_ControlPoint = PrimitiveElement(PE_CustomBase + 0x3f);

    explicit KxStyle(QStyle *base = nullptr);
    ~KxStyle() override;

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

    // Fill colours of the three dot kinds.
    static QColor dotColor(QStyle::State state);

private:
    static constexpr int MaxDotSprites = 64;
    // Rendered dots by kind and size.
    mutable QHash<quint64, QPixmap> dotSprites;
};

#endif
