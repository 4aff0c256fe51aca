// Draws the icons shipped in resources/images/icons that scripts show (the
// help button of a preset's dialog). Run once when an icon changes:
//   build/bin/drawicons resources/images/icons
// The PNGs it writes are committed; the build only copies them.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// A pointer with a question mark: click, then click what you want explained.
QImage whatsThisIcon()
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QPainterPath arrow;
    arrow.moveTo(1.5, 1.5);
    arrow.lineTo(1.5, 12.5);
    arrow.lineTo(4.2, 10.0);
    arrow.lineTo(6.2, 14.2);
    arrow.lineTo(7.8, 13.4);
    arrow.lineTo(5.9, 9.4);
    arrow.lineTo(9.2, 9.4);
    arrow.closeSubpath();
    p.setPen(QPen(Qt::black, 1.0));
    p.setBrush(Qt::white);
    p.drawPath(arrow);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 90, 200));
    p.drawEllipse(QRectF(8.0, 0.5, 7.5, 7.5));
    p.setPen(QPen(Qt::white, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath mark;
    mark.moveTo(10.4, 3.0);
    mark.cubicTo(10.4, 1.6, 13.2, 1.6, 13.2, 3.0);
    mark.cubicTo(13.2, 4.0, 11.8, 4.0, 11.8, 5.2);
    p.drawPath(mark);
    p.drawPoint(QPointF(11.8, 6.7));
    return image;
}

}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: drawicons FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "drawicons: cannot make %s\n", argv[1]);
        return 1;
    }
    const QString fileName = folder.filePath(QStringLiteral("whatsthissmallicon.png"));
    if (!whatsThisIcon().save(fileName)) {
        std::fprintf(stderr, "drawicons: cannot write %s\n", qPrintable(fileName));
        return 1;
    }
    return 0;
}
