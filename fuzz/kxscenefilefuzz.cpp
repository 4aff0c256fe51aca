// Feeds arbitrary bytes to the scene-file reader, with the test plug-in's
// and the Sway plug-in's classes registered so that object sections and
// references are reached.
//
// The first input byte chooses how the rest is used: bit 0 set means the
// bytes are read as they are (exercising the checksum check), otherwise a
// valid checksum is appended so that the fuzzer can get past it; bit 1 set
// means a successful load is swapped into the scene and post-load fix-ups
// run, otherwise everything is built and thrown away.

#include "kxswayplugin.h"

#include "kxpluginmgr.h"
#include "kxscene.h"
#include "kxscenefile.h"
#include "kxtestlink.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

KxPlugin *kxTestPluginDefinition();

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{
}

}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    // Pose dots hold an image, which needs a GUI application (without a
    // screen). It lives until the process ends, so that nothing it holds
    // reads as a leak.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kxscenefilefuzz";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    Q_UNUSED(app);
    QString error;
    if (!kxPluginMgr->addPlugin(kxTestPluginDefinition(), &error)
        || !kxPluginMgr->addPlugin(kxSwayPluginDefinition(), &error))
        qFatal("%s", qPrintable(error));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const uint8_t mode = data[0];
    QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));
    if (!(mode & 1))
        bytes += QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
    QString error;
    const bool apply = (mode & 2) != 0;
    const bool loaded = KxSceneFile::loadFromData(bytes, QStringLiteral("fuzz"), &error, apply);
    // A failure always says why; a success has nothing to say.
    if (loaded != error.isEmpty())
        __builtin_trap();
    if (apply)
        kxScene->clear();
    KxTestLink::deleteAll();
    return 0;
}
