#include "kxcommandline.h"
#include "kxguirunner.h"
#include "kxheadlessrunner.h"
#include "kxversion.h"

#include <QApplication>
#include <QSurfaceFormat>

#include <cstdio>

int main(int argc, char **argv)
{
    const bool noGui = KxCommandLine::wantsNoGui(argc, argv);
    // Without a window no display is needed; widgets a plug-in makes stay
    // off screen.
    if (noGui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // The viewport paces its own repaints; a buffer swap that waited for the
    // display would hold the event loop, and a drag's timer, at 60 a second.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);

    QApplication app(argc, argv);
    // One settings store for the whole program: every QSettings below is
    // default-constructed and lands in ~/.config/posewright/posewright.conf.
    QApplication::setOrganizationName(QStringLiteral("posewright"));
    QApplication::setApplicationName(QStringLiteral("posewright"));
    QApplication::setApplicationVersion(QStringLiteral(SWAY_VERSION_STRING));

    KxCommandLine options;
    QString error;
    if (!options.parse(QApplication::arguments(), &error)) {
        std::fprintf(stderr, "posewright: %s\nTry 'posewright --help'.\n", error.toLocal8Bit().constData());
        return 2;
    }
    if (options.help) {
        std::fputs(KxCommandLine::helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("posewright %s\n", QApplication::applicationVersion().toLocal8Bit().constData());
        return 0;
    }
    if (!options.noGui)
        return KxGuiRunner(options).run();
    return KxHeadlessRunner(options).run();
}
