#include "kxtestsupport.h"

#include <QDir>

namespace KxTestSupport {

QString sourcePath(const QString &relative)
{
    return QDir(QStringLiteral(SWAY_SOURCE_DIR)).filePath(relative);
}

QString dataPath(const QString &fileName)
{
    return sourcePath(QStringLiteral("data/") + fileName);
}

}
