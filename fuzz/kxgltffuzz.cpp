// Feeds arbitrary bytes to the glTF reader as a .glb or .gltf file (the
// reader picks by the bytes, not the name). External buffers and images are
// looked for in a folder that does not exist, so only the input is read.

#include "kxgltfimporter.h"
#include "kxskeleton.h"

#include <QByteArray>
#include <QGuiApplication>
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
    // Textures are decoded into QImages.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kxgltffuzz";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    Q_UNUSED(app);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    KxGltfImporter importer;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    if (importer.read(bytes, QStringLiteral("/nonexistent-kxgltffuzz/input.glb")))
        std::unique_ptr<KxSkeleton> figure(importer.takeFigure());
    return 0;
}
