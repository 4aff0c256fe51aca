// Feeds arbitrary bytes to the BVH importer. The first input byte chooses
// how: bit 0 set reads the hierarchy only; bit 1 set keys the frames on a
// scene step of 160 ticks instead of the file's Frame Time; bit 2 set
// resamples to 1/30 s; the other bits pick a length scale.

#include "kxbvhimporter.h"
#include "kxskeleton.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{
}

}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    static int argc = 1;
    static char name[] = "kxbvhfuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const uint8_t mode = data[0];
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char *>(data + 1), int(size - 1));
    buffer.open(QIODevice::ReadOnly);
    KxBvhImporter importer;
    importer.setHierarchyOnly(mode & 1);
    if (mode & 2)
        importer.setTimeStep(160);
    if (mode & 4)
        importer.setResampleFrameTime(1.0 / 30.0);
    static const double scales[4] = {1.0, 0.01, 100.0, 2.54};
    importer.setScale(scales[(mode >> 3) & 3]);
    if (importer.read(&buffer, QStringLiteral("fuzz.bvh")))
        std::unique_ptr<KxSkeleton> figure(importer.takeFigure());
    return 0;
}
