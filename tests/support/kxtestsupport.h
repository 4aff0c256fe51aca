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

// While it lives, files this process writes cannot grow past the given
// size: writes fail part of the way, as on a full disk (SIGXFSZ ignored).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    bool isActive() const { return m_active; }

private:
    Q_DISABLE_COPY(FileSizeLimit)
    quint64 m_saved = 0;
    void (*m_handler)(int) = nullptr;
    bool m_read = false;
    bool m_active = false;
};

// The whole content of a file, or a null array when it cannot be read.
QByteArray fileBytes(const QString &fileName);

}

#endif
