#ifndef KXCOMMANDLINE_H
#define KXCOMMANDLINE_H

#include <QString>
#include <QStringList>

// Options of posewright.
class KxCommandLine
{
public:
    // Whether the run needs no display (--no-gui, --help, --version);
    // looked at before the application object exists, because that choice
    // decides how it is made.
    static bool wantsNoGui(int argc, char **argv);

    // False with a message for unknown options or missing values.
    bool parse(const QStringList &arguments, QString *error);
    static QString helpText();

    bool help = false;
    bool version = false;
    bool noGui = false;
    bool pluginPathGiven = false;
    QString pluginPath;
    QStringList figures;
    QString scene;
    QStringList scripts;
    QString save;
    // With the window: end after the scripts; write the window to a PNG and end.
    bool quit = false;
    QString screenshot;
    // Neither run nor write the interface state script in this run.
    bool noState = false;
    // A WAV file that gets, in real time, the sound otherwise sent to the
    // sound device.
    QString audioOut;
};

#endif
