// Draws the small pictograms shipped in resources/dots, so that a fresh
// install has images to put on pose dots. Run once when a picture changes:
//   build/bin/drawdotimages resources/dots
// The PNGs it writes are committed; the build only copies them.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Paints six 48 by 48 pictograms and saves them as PNGs in the folder given on the command line.
// main walks a table pairing each file name with a drawing function, hands that function a painter
// on a fresh transparent image, then saves the result. The drawing functions set their own pens
// and brushes. Their coordinates are literals laid out for 48, so changing Size alone resizes the
// canvas, not the shapes.
const int Size = 48;

QImage blank()
{
    QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be cleared before painting.
    image.fill(Qt::transparent);
    return image;
}

void face(QPainter &p, const QColor &fill, bool smiling)
{
    p.setPen(QPen(QColor(60, 40, 0), 2));
    p.setBrush(fill);
    p.drawEllipse(QRectF(4, 4, 40, 40));
    p.setBrush(QColor(60, 40, 0));
    p.drawEllipse(QRectF(15, 15, 5, 7));
    p.drawEllipse(QRectF(28, 15, 5, 7));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(60, 40, 0), 3, Qt::SolidLine, Qt::RoundCap));
    // Qt takes arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
    // smile runs clockwise from -20 to -160 degrees, through the bottom of its ellipse; the frown
    // runs from 30 to 150, over the top.
    if (smiling)
        p.drawArc(QRectF(13, 16, 22, 20), -20 * 16, -140 * 16);
    else
        p.drawArc(QRectF(13, 29, 22, 16), 30 * 16, 120 * 16);
}

void star(QPainter &p)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        // Even points lie on the outer radius, odd ones on the inner. Point 0 is at -90 degrees,
        // which is up because y grows downwards: (24, 4).
        const double r = (i % 2) ? 9.0 : 21.0;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(24 + r * std::cos(a), 25 + r * std::sin(a));
        i ? path.lineTo(pt) : path.moveTo(pt);
    }
    path.closeSubpath();
    p.setPen(QPen(QColor(120, 80, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(255, 200, 40));
    p.drawPath(path);
}

void heart(QPainter &p)
{
    QPainterPath path(QPointF(24, 42));
    path.cubicTo(QPointF(2, 28), QPointF(4, 6), QPointF(24, 15));
    path.cubicTo(QPointF(44, 6), QPointF(46, 28), QPointF(24, 42));
    p.setPen(QPen(QColor(110, 0, 20), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(220, 40, 60));
    p.drawPath(path);
}

void arrow(QPainter &p, bool right)
{
    QPolygonF shape({{6, 19}, {26, 19}, {26, 8}, {43, 24}, {26, 40}, {26, 29}, {6, 29}});
    // Mirrors the right arrow across the canvas: the tip at x = 43 moves to 5.
    if (!right) {
        for (QPointF &pt : shape)
            pt.setX(Size - pt.x());
    }
    p.setPen(QPen(QColor(10, 50, 110), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(60, 140, 230));
    p.drawPolygon(shape);
}

}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: drawdotimages DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // Creates the folder itself with any missing parents, and succeeds if it already exists.
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "drawdotimages: cannot create %s\n", argv[1]);
        return 1;
    }
    const QList<QPair<QString, std::function<void(QPainter &)>>> pictures = {
        {QStringLiteral("Smile.png"), [](QPainter &p) { face(p, QColor(255, 215, 60), true); }},
        {QStringLiteral("Frown.png"), [](QPainter &p) { face(p, QColor(150, 200, 255), false); }},
        {QStringLiteral("Star.png"), star},
        {QStringLiteral("Heart.png"), heart},
        {QStringLiteral("ArrowLeft.png"), [](QPainter &p) { arrow(p, false); }},
        {QStringLiteral("ArrowRight.png"), [](QPainter &p) { arrow(p, true); }},
    };
    for (const auto &picture : pictures) {
        QImage image = blank();
        {
            // The inner scope ends the painter before the image is converted and saved.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            picture.second(p);
        }
        const QString fileName = dir.filePath(picture.first);
        if (!image.convertToFormat(QImage::Format_ARGB32).save(fileName, "PNG")) {
            std::fprintf(stderr, "drawdotimages: cannot write %s\n", qPrintable(fileName));
            return 1;
        }
    }
    return 0;
}
