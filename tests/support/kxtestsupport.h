#ifndef KXTESTSUPPORT_H
#define KXTESTSUPPORT_H

#include <QString>

// Shared helpers of the test programs.
namespace KxTestSupport {

// Path of a file in the source tree, e.g. dataPath("demo-figure.json").
QString sourcePath(const QString &relative);
QString dataPath(const QString &fileName);
// Path of a file in the build tree, e.g. binaryPath("bin/posewright").
QString binaryPath(const QString &relative);

}

#endif
