#ifndef KXHEADLESSRUNNER_H
#define KXHEADLESSRUNNER_H

#include "kxcommandline.h"

// posewright --no-gui: loads the plug-ins, opens the scene, adds the
// figures, runs the scripts in order and saves, with no window. Stops at the
// first failure and says why on standard error.
class KxHeadlessRunner
{
public:
    explicit KxHeadlessRunner(const KxCommandLine &options);
    // 0 on success, 1 on any failure.
    int run();

private:
    bool fail(const QString &message);
    bool runSteps();

    KxCommandLine m_options;
};

#endif
