#include "kxtestsupport.h"
#include "kxtestpaths.h"

#include <QDir>

namespace KxTestSupport {

QString sourcePath(const QString &relative)
{
    return QDir(QStringLiteral(SWAY_TEST_SOURCE_DIR)).filePath(relative);
}

QString dataPath(const QString &fileName)
{
    return sourcePath(QStringLiteral("data/") + fileName);
}

QString binaryPath(const QString &relative)
{
    return QDir(QStringLiteral(SWAY_TEST_BINARY_DIR)).filePath(relative);
}

}
