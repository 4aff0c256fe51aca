#ifndef KXPLUGIN_H
#define KXPLUGIN_H

#include "kxglobal.h"

#include <QList>
#include <QString>

class KxClassFactory;

// Version of the host interface. A plug-in library reports the version it
// was built against from getSDKVersion(); the host loads only an exact match.
enum : quint32 { KxSdkVersion = 0x0300013D };

// The definition a plug-in library hands to the host: who made it, which
// version it is, and the class factories it contributes, in the order they
// were added. The library owns the definition and its factories; the
// definition does not delete them.
class KXCORE_EXPORT KxPlugin
{
public:
    explicit KxPlugin(const QString &name, const QString &author = QString(),
                      const QString &description = QString(), quint32 version = 0);
    ~KxPlugin();

    QString getName() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString getAuthor() const { return m_author; }
    void setAuthor(const QString &author) { m_author = author; }
    QString getDescription() const { return m_description; }
    void setDescription(const QString &description) { m_description = description; }

    // One byte per component, most significant first: major, minor,
    // revision, build.
    quint32 getVersion() const { return m_version; }
    void setVersion(quint32 version) { m_version = version; }
    void setVersion(int major, int minor, int revision, int build);
    int getVersionMajor() const { return int((m_version >> 24) & 0xff); }
    int getVersionMinor() const { return int((m_version >> 16) & 0xff); }
    int getVersionRevision() const { return int((m_version >> 8) & 0xff); }
    int getVersionBuild() const { return int(m_version & 0xff); }
    // "1.5.8.24"
    QString getVersionString() const;
    static QString versionString(quint32 version);

    void addClassFactory(KxClassFactory *factory);
    QList<KxClassFactory *> getClassFactories() const { return m_factories; }
    int getNumClassFactories() const { return m_factories.size(); }
    KxClassFactory *getClassFactory(int index) const { return m_factories.value(index); }

private:
    Q_DISABLE_COPY(KxPlugin)
    QString m_name;
    QString m_author;
    QString m_description;
    quint32 m_version;
    QList<KxClassFactory *> m_factories;
};

// The two entry points every plug-in library exports with C linkage.
extern "C" {
typedef quint32 (*KxGetSDKVersionFunction)();
typedef KxPlugin *(*KxGetPluginDefinitionFunction)();
}

#endif
