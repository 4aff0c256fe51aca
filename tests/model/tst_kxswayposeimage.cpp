/*
 * Checks how a KxSwayPose turns its image path into the pixmap it shows: greyed when disabled,
 * searched for in the resources folder and the working folder, decoded by content, and kept
 * between calls. init() gives each data row a new temporary folder whose res and work subfolders
 * become the resources path and the current directory, and cleanup() puts those two process-wide
 * settings back. The tests write small images there, set the path on a pose and then read pixels
 * or the cache key through getImagePixmap(). Plain colours tell apart which file, or which state
 * of a file, was loaded.
 */
#include "kxswaypose.h"

#include "kxapplication.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <sys/stat.h>

namespace {

QImage sample()
{
    // The eight pixels are all different and cover the ends and the odd cases: white and black,
    // full transparency, two partly transparent colours, and (254, 253, 1), whose mean 508 / 3 is
    // not a whole number.
    QImage image(4, 2, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 255, 255, 255));
    image.setPixel(1, 0, qRgba(0, 0, 0, 0));
    image.setPixel(2, 0, qRgba(10, 100, 200, 255));
    image.setPixel(3, 0, qRgba(0, 0, 0, 255));
    image.setPixel(0, 1, qRgba(255, 0, 0, 128));
    image.setPixel(1, 1, qRgba(30, 60, 90, 77));
    image.setPixel(2, 1, qRgba(254, 253, 1, 255));
    image.setPixel(3, 1, qRgba(128, 128, 128, 255));
    return image;
}

// The same pixels through a palette, so that the file has 8 bits per pixel.
QImage paletted(const QImage &image)
{
    // Holds one entry for each distinct colour, alpha included. An 8-bit image can address 256
    // entries; sample() needs eight.
    QVector<QRgb> table;
    QImage out(image.size(), QImage::Format_Indexed8);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (!table.contains(pixel))
                table.append(pixel);
        }
    }
    // The table has to be in place before the pixels are set, because QImage rejects an index that
    // lies outside the current colour table.
    out.setColorTable(table);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            out.setPixel(x, y, uint(table.indexOf(image.pixel(x, y))));
    }
    return out;
}

QImage solid(QColor colour)
{
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

QImage shown(KxSwayPose &pose)
{
    // A pixmap may hold its pixels in another format, such as a premultiplied one. Converting to
    // the format of sample() makes pixel values and whole images comparable.
    return pose.getImagePixmap().toImage().convertToFormat(QImage::Format_ARGB32);
}

bool write(const QString &path, const QImage &image, const char *format = "PNG")
{
    // QImage::save() does not create folders, so the parents are made first; if that fails, the
    // save fails and returns false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path, format);
}

}

class TestKxSwayPoseImage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void greying_data();
    void greying();
    void candidates_data();
    void candidates();
    void formatFromContents_data();
    void formatFromContents();
    void failedLoadRetried();
    void nonRegularFiles_data();
    void nonRegularFiles();
    void cacheInvalidation_data();
    void cacheInvalidation();

private:
    // Owned here: made in init() and deleted in cleanup(), so it is null while the _data functions
    // run.
    QTemporaryDir *m_dir = nullptr;
    QString m_oldCurrent;
    QString m_oldResources;
};

void TestKxSwayPoseImage::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_oldCurrent = QDir::currentPath();
    m_oldResources = kxApp->getResourcesPath();
    QDir(m_dir->path()).mkpath("res");
    QDir(m_dir->path()).mkpath("work");
    // Resources path and current directory are two different folders, so a hit in one cannot be
    // mistaken for a hit in the other.
    kxApp->setResourcesPath(m_dir->filePath("res"));
    QVERIFY(QDir::setCurrent(m_dir->filePath("work")));
}

void TestKxSwayPoseImage::cleanup()
{
    // The temporary folder must stop being the current directory before it is deleted, as some
    // platforms cannot remove a folder that is in use.
    QDir::setCurrent(m_oldCurrent);
    kxApp->setResourcesPath(m_oldResources);
    delete m_dir;
    m_dir = nullptr;
}

void TestKxSwayPoseImage::greying_data()
{
    QTest::addColumn<int>("depth");
    QTest::newRow("32 bits") << 32;
    QTest::newRow("8-bit palette") << 8;
}

void TestKxSwayPoseImage::greying()
{
    QFETCH(int, depth);
    const QString path = m_dir->filePath("dot.png");
    QVERIFY(write(path, depth == 8 ? paletted(sample()) : sample()));
    // Confirms that the file really has the depth the row is about; otherwise the palette row
    // could pass without a palette ever being loaded.
    QCOMPARE(QImage(path).depth(), depth);

    KxSwayPose pose;
    pose.setImagePath(path);
    const QImage colour = shown(pose);
    QCOMPARE(colour.size(), QSize(4, 2));
    QCOMPARE(colour.pixel(2, 0), qRgba(10, 100, 200, 255));

    pose.setDisabled(true);
    const QImage grey = shown(pose);
    QCOMPARE(grey.size(), colour.size());
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb in = colour.pixel(x, y);
            const QRgb out = grey.pixel(x, y);
            QCOMPARE(qAlpha(out), qAlpha(in));
            // The colour of a fully transparent pixel is lost in premultiplied storage, so only
            // its alpha is compared.
            if (qAlpha(in) == 0)
                continue;
            QCOMPARE(qRed(out), qGreen(out));
            QCOMPARE(qGreen(out), qBlue(out));
            // Opaque pixels come back exactly; partly transparent ones pass
            // through premultiplied storage in the pixmap.
            const int tolerance = qAlpha(in) == 255 ? 1 : 3;
            // The expected grey is the plain mean of the channels, rounded down: (10, 100, 200)
            // gives 310 / 3 = 103, and the opaque pixel may then be 102 to 104.
            const int level = (qRed(in) + qGreen(in) + qBlue(in)) / 3;
            QVERIFY2(std::abs(qRed(out) - level) <= tolerance,
                     qPrintable(QString("pixel %1,%2: grey %3, expected %4").arg(x).arg(y).arg(qRed(out)).arg(level)));
        }
    }
    // White and black must come out exactly, which is stricter than the tolerance in the loop.
    QCOMPARE(grey.pixel(0, 0), qRgba(255, 255, 255, 255));
    QCOMPARE(qAlpha(grey.pixel(1, 0)), 0);
    QCOMPARE(grey.pixel(3, 0), qRgba(0, 0, 0, 255));

    // Enabling the pose again must bring back the full colours, so greying may not overwrite the
    // only copy of them.
    pose.setDisabled(false);
    QCOMPARE(shown(pose), colour);
}

void TestKxSwayPoseImage::candidates_data()
{
    QTest::addColumn<bool>("inResources");
    QTest::addColumn<bool>("inWork");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QColor>("expected");

    // A default QColor is invalid; candidates() takes that to mean that no image may be shown.
    const QColor none;
    QTest::newRow("both: resources first") << true << true << "img/dot.png" << QColor(Qt::red);
    QTest::newRow("only relative to the working folder") << false << true << "img/dot.png" << QColor(Qt::blue);
    QTest::newRow("leading separator") << true << false << "/img/dot.png" << QColor(Qt::red);
    // The temporary folder does not exist yet when the rows are made, so candidates() replaces
    // this marker with a real absolute path.
    QTest::newRow("absolute") << false << false << "<abs>" << QColor(Qt::green);
    QTest::newRow("nowhere") << false << false << "img/dot.png" << none;
    QTest::newRow("empty path") << true << true << "" << none;
}

void TestKxSwayPoseImage::candidates()
{
    QFETCH(bool, inResources);
    QFETCH(bool, inWork);
    QFETCH(QString, path);
    QFETCH(QColor, expected);

    // Red lies under the resources folder, blue under the working folder and green outside both,
    // so one pixel shows which file was picked.
    if (inResources)
        QVERIFY(write(m_dir->filePath("res/img/dot.png"), solid(Qt::red)));
    if (inWork)
        QVERIFY(write(m_dir->filePath("work/img/dot.png"), solid(Qt::blue)));
    if (path == "<abs>") {
        path = m_dir->filePath("elsewhere/dot.png");
        QVERIFY(QDir::isAbsolutePath(path));
        QVERIFY(write(path, solid(Qt::green)));
    }

    KxSwayPose pose;
    pose.setImagePath(path);
    const QPixmap &pixmap = pose.getImagePixmap();
    if (!expected.isValid()) {
        QVERIFY(pixmap.isNull());
        return;
    }
    QVERIFY(!pixmap.isNull());
    QCOMPARE(shown(pose).pixel(0, 0), expected.rgba());
}

void TestKxSwayPoseImage::formatFromContents_data()
{
    QTest::addColumn<QString>("fileName");
    // An empty format marks the row whose file candidate is a truncated PNG.
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("loads");

    QTest::newRow("png") << "dot.png" << QByteArray("PNG") << true;
    QTest::newRow("png named gif") << "dot.gif" << QByteArray("PNG") << true;
    QTest::newRow("bmp named png") << "dot.png" << QByteArray("BMP") << true;
    QTest::newRow("no suffix") << "dot" << QByteArray("PNG") << true;
    QTest::newRow("damaged") << "dot.png" << QByteArray() << false;
}

void TestKxSwayPoseImage::formatFromContents()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, format);
    QFETCH(bool, loads);

    const QString path = m_dir->filePath(fileName);
    if (format.isEmpty()) {
        // The PNG is encoded in memory and only its first half is written, so the file still
        // starts like a PNG but cannot be decoded completely. The file object closes at the end of
        // this block, before the pose reads the path.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        solid(Qt::red).save(&buffer, "PNG");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png.left(png.size() / 2));  // cut off halfway
    } else {
        QVERIFY(write(path, solid(Qt::red), format.constData()));
    }

    KxSwayPose pose;
    pose.setImagePath(path);
    QCOMPARE(!pose.getImagePixmap().isNull(), loads);
    if (loads)
        QCOMPARE(shown(pose).pixel(0, 0), QColor(Qt::red).rgba());
}

void TestKxSwayPoseImage::nonRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("directory") << "directory";
    QTest::newRow("endless device") << "/dev/zero";
}

// Paths that name no regular file show no image and never block the paint
// (a FIFO without a writer would block its open for good).
void TestKxSwayPoseImage::nonRegularFiles()
{
    QFETCH(QString, kind);
    // For the device row the kind is itself the path; the other kinds replace it below.
    QString path = kind;
    if (kind == "fifo") {
        path = m_dir->filePath("res/pipe.png");
        QVERIFY(QDir().mkpath(m_dir->filePath("res")));
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "directory") {
        // The folder is named like an image, so its suffix gives no hint that it is not one.
        path = m_dir->filePath("res/folder.png");
        QVERIFY(QDir().mkpath(path));
    }
    KxSwayPose pose;
    pose.setImagePath(path);
    QVERIFY(pose.getImagePixmap().isNull());
}

void TestKxSwayPoseImage::failedLoadRetried()
{
    // Nothing is set on the pose between the two calls, so the second one succeeds only if the
    // first failure was not remembered.
    KxSwayPose pose;
    pose.setImagePath("later.png");
    QVERIFY(pose.getImagePixmap().isNull());
    QVERIFY(write(m_dir->filePath("res/later.png"), solid(Qt::blue)));
    QVERIFY(!pose.getImagePixmap().isNull());
}

void TestKxSwayPoseImage::cacheInvalidation_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("reloads");

    QTest::newRow("image scale keeps the cache") << "scale" << false;
    QTest::newRow("position keeps the cache") << "position" << false;
    QTest::newRow("image path drops it") << "path" << true;
    // The pose is already enabled, so this row expects the cache to go even when the setter does
    // not change the value.
    QTest::newRow("disabled drops it") << "enable" << true;
    QTest::newRow("script getImage uses it") << "getImage" << false;
}

void TestKxSwayPoseImage::cacheInvalidation()
{
    QFETCH(QString, operation);
    QFETCH(bool, reloads);

    const QString path = m_dir->filePath("dot.png");
    QVERIFY(write(path, solid(Qt::red)));
    KxSwayPose pose;
    pose.setImagePath(path);
    // The key identifies the pixmap from the first load. The file then turns from red to blue, so
    // a kept cache still shows red under the same key and a reload shows blue under a new one.
    const qint64 key = pose.getImagePixmap().cacheKey();
    QVERIFY(write(path, solid(Qt::blue)));

    // getImage is called by name through the meta-object system, and invokeMethod() returns false
    // if no such method is exposed.
    if (operation == "scale")
        pose.setImageScale(3.0);
    else if (operation == "position")
        pose.setPosition(1.0f, 2.0f);
    else if (operation == "path")
        pose.setImagePath(path);
    else if (operation == "enable")
        pose.setDisabled(false);
    else if (operation == "getImage")
        QVERIFY(QMetaObject::invokeMethod(&pose, "getImage"));

    QCOMPARE(pose.getImagePixmap().cacheKey() != key, reloads);
    QCOMPARE(shown(pose).pixel(0, 0), reloads ? QColor(Qt::blue).rgba() : QColor(Qt::red).rgba());
}

QTEST_MAIN(TestKxSwayPoseImage)
#include "tst_kxswayposeimage.moc"
