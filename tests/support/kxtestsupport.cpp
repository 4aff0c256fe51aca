#include "kxtestsupport.h"
#include "kxtestpaths.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/resource.h>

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

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    m_saved = quint64(limit.rlim_cur);
    m_read = true;
    m_handler = signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = rlim_t(bytes);
    m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (!m_read)
        return;
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(m_saved);
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, m_handler);
}

QByteArray fileBytes(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

}
