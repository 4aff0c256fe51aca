/*
 * Holds a plug-in's description and its list of class factories, which takes neither null nor
 * duplicates. The version is one 32-bit number with a byte for each part.
 */
#include "kxplugin.h"

KxPlugin::KxPlugin(const QString &name, const QString &author, const QString &description, quint32 version)
    : m_name(name), m_author(author), m_description(description), m_version(version)
{
}

KxPlugin::~KxPlugin() = default;

void KxPlugin::setVersion(int major, int minor, int revision, int build)
{
    m_version = (quint32(major & 0xff) << 24) | (quint32(minor & 0xff) << 16)
                | (quint32(revision & 0xff) << 8) | quint32(build & 0xff);
}

QString KxPlugin::getVersionString() const
{
    return versionString(m_version);
}

QString KxPlugin::versionString(quint32 version)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg((version >> 24) & 0xff)
        .arg((version >> 16) & 0xff)
        .arg((version >> 8) & 0xff)
        .arg(version & 0xff);
}

void KxPlugin::addClassFactory(KxClassFactory *factory)
{
    if (factory && !m_factories.contains(factory))
        m_factories.append(factory);
}
