#ifndef KXGUIRUNNER_H
#define KXGUIRUNNER_H

#include "kxcommandline.h"

#include <QPointer>
#include <QStringList>

class KxAppWindow;

// posewright with its window: loads the plug-ins and makes their panes,
// filters and actions, opens the scene, adds the figures, shows the window
// and then runs the scripts in order. With --screenshot the window is
// written to a PNG and the program ends; with --quit it ends after the
// scripts. Either way the exit code is 1 when a step failed.
class KxGuiRunner
{
public:
    explicit KxGuiRunner(const KxCommandLine &options);
    ~KxGuiRunner();

    int run();

private:
    bool startUp();
    void afterStart();
    // report() marks the run failed; warn() only tells.
    void report(const QString &message);
    void warn(const QString &message);
    bool interactive() const;

    KxCommandLine m_options;
    QPointer<KxAppWindow> m_window;
    QStringList m_problems;  // shown to the user once the window is up
    bool m_failed = false;
};

#endif
