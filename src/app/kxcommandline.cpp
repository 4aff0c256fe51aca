/*
 * Turns the program's arguments into the fields of KxCommandLine. One set of option definitions,
 * Options, serves both parse and helpText, so the help lists exactly what the parser accepts.
 * parse checks and stores by turns, so after a failure some fields may already be set; they count
 * only when it returned true. wantsNoGui stands apart from both: it scans the raw argv and neither
 * reads nor sets the fields.
 */
#include "kxcommandline.h"

#include "kxpluginmgr.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstring>

namespace {

// The members do two jobs: addTo registers them with a parser, and parse later passes the same
// objects back to ask what was given. A new option therefore needs a member here, an entry in
// addTo's list and a line in parse that reads it.
struct Options
{
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Show the version and exit.")};
    QCommandLineOption noGui{QStringLiteral("no-gui"),
                             QStringLiteral("Run without a window: load, run the scripts, save, exit.")};
    QCommandLineOption plugins{QStringLiteral("plugins"),
                               QStringLiteral("Load the plug-ins in DIR (default: \"plugins\" next to the program)."),
                               QStringLiteral("DIR")};
    QCommandLineOption figure{QStringLiteral("figure"),
                              QStringLiteral("Add the figure in the JSON, BVH or glTF (.glb, .gltf) FILE to the scene (repeatable)."),
                              QStringLiteral("FILE")};
    QCommandLineOption scene{QStringLiteral("scene"), QStringLiteral("Open the scene FILE before anything else."),
                             QStringLiteral("FILE")};
    QCommandLineOption script{QStringLiteral("script"),
                              QStringLiteral("Run the script FILE (repeatable; run in the order given)."),
                              QStringLiteral("FILE")};
    QCommandLineOption save{QStringLiteral("save"), QStringLiteral("Save the scene to FILE at the end."),
                            QStringLiteral("FILE")};
    QCommandLineOption quit{QStringLiteral("quit"),
                            QStringLiteral("With the window: end after the scripts (exit code 1 when one failed).")};
    QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                  QStringLiteral("With the window: write it to the PNG FILE after start-up and the "
                                                 "scripts, then end."),
                                  QStringLiteral("FILE")};
    QCommandLineOption noState{QStringLiteral("no-state"),
                               QStringLiteral("With the window: neither restore nor keep the interface state in this "
                                              "run.")};
    QCommandLineOption audioOut{QStringLiteral("audio-out"),
                                QStringLiteral("Write the sound, in real time, into the WAV FILE instead of the "
                                               "sound device."),
                                QStringLiteral("FILE")};

    void addTo(QCommandLineParser &parser) const
    {
        parser.setApplicationDescription(QStringLiteral(
            "Posewright poses and animates 3D figures.\n\n"
            "Without a window (--no-gui) it opens the scene, adds the figures, runs the\n"
            "scripts in order and saves the scene, then exits: 0 on success, 1 when a\n"
            "file, a plug-in, a script or the save fails, 2 for bad options."));
        parser.addOptions({help, version, noGui, plugins, figure, scene, script, save, quit, screenshot, noState, audioOut});
    }
};

}

// Needs no application object, so it can be asked before one is created. The answer is wider than
// the noGui field: for --help it is true, while parse sets noGui only for the option itself.
bool KxCommandLine::wantsNoGui(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-gui") == 0 || std::strcmp(argv[i], "-no-gui") == 0)
            return true;
        // Asking for help or the version must work without a display too.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0
            || std::strcmp(argv[i], "--version") == 0)
            return true;
    }
    return false;
}

bool KxCommandLine::parse(const QStringList &arguments, QString *error)
{
    QCommandLineParser parser;
    Options options;
    options.addTo(parser);
    // parse() rather than process(), which would print the message and end the program itself;
    // here the caller gets the text and decides.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    // No option-less arguments are taken, so a file name given without its --scene or --figure is
    // reported instead of being ignored.
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("Unexpected argument '%1'").arg(parser.positionalArguments().first());
        return false;
    }
    // An empty value would quietly mean "nothing" or "here" (an empty plug-in
    // folder is the current one).
    for (const QCommandLineOption *option : {&options.plugins, &options.figure, &options.scene, &options.script,
                                             &options.save, &options.screenshot, &options.audioOut}) {
        // A null QString equals an empty one, so this finds "--save=" as well as an empty quoted
        // value, also when it is just one of several values of a repeatable option.
        if (parser.values(*option).contains(QString())) {
            *error = QStringLiteral("--%1 needs a non-empty value").arg(option->names().constLast());
            return false;
        }
    }
    help = parser.isSet(options.help);
    version = parser.isSet(options.version);
    noGui = parser.isSet(options.noGui);
    // Kept apart from the path so that a folder named by the user can be told from the default,
    // even when both are the same. If --plugins is repeated, value() takes the last one.
    pluginPathGiven = parser.isSet(options.plugins);
    pluginPath = pluginPathGiven ? parser.value(options.plugins) : KxPluginMgr::defaultPluginPath();
    figures = parser.values(options.figure);
    scripts = parser.values(options.script);
    const QStringList scenes = parser.values(options.scene);
    const QStringList saves = parser.values(options.save);
    // The parser itself accepts repeats, and value() would silently keep the last, so the options
    // that allow one file are read as lists and counted.
    if (scenes.size() > 1 || saves.size() > 1) {
        *error = QStringLiteral("--scene and --save can be given once each");
        return false;
    }
    // value(0) of an empty list is an empty string, which here means that the option was absent;
    // the check for empty values above keeps that meaning unambiguous.
    scene = scenes.value(0);
    save = saves.value(0);
    quit = parser.isSet(options.quit);
    const QStringList shots = parser.values(options.screenshot);
    if (shots.size() > 1) {
        *error = QStringLiteral("--screenshot can be given once");
        return false;
    }
    screenshot = shots.value(0);
    noState = parser.isSet(options.noState);
    const QStringList audioOuts = parser.values(options.audioOut);
    if (audioOuts.size() > 1) {
        *error = QStringLiteral("--audio-out can be given once");
        return false;
    }
    audioOut = audioOuts.value(0);
    // Of the options described as needing the window, only --screenshot is refused here; --quit
    // and --no-state pass together with --no-gui.
    if (noGui && !screenshot.isEmpty()) {
        *error = QStringLiteral("--screenshot needs the window; leave out --no-gui");
        return false;
    }
    return true;
}

QString KxCommandLine::helpText()
{
    // A parser of its own, filled but never run, is enough for the text, so this works without
    // parse having been called or having succeeded.
    QCommandLineParser parser;
    Options options;
    options.addTo(parser);
    return parser.helpText();
}
