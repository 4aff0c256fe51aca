/*
 * Loads plug-in libraries, checks them and makes their classes available by name, by identifier
 * and to script engines. loadPlugins() hands the libraries of a folder to loadPlugin(), which
 * checks exports and SDK version; addPlugin() takes a definition that is already in memory. Both
 * paths end in addDefinition(), which registers all factories of a plug-in or none. Entries,
 * factory list and both lookup tables have to stay in step. Engines are remembered, so it does not
 * matter whether a plug-in or an engine arrives first.
 */
#include "kxpluginmgr.h"
#include "kxinstallpaths.h"

#include "kxclassfactory.h"
#include "kxplugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QScriptEngine>
#include <QSet>

KxPluginMgr *KxPluginMgr::instance()
{
    static KxPluginMgr *mgr = new KxPluginMgr;  // outlives every plug-in object
    return mgr;
}

KxPluginMgr::KxPluginMgr() = default;

KxPluginMgr::~KxPluginMgr() = default;

QString KxPluginMgr::defaultPluginPath()
{
    // Beside the program in a build tree; in lib/posewright/plugins once
    // installed.
    const QDir dir(QCoreApplication::applicationDirPath());
    const QString beside = dir.filePath(QStringLiteral("plugins"));
    const QString installed = QDir::cleanPath(dir.filePath(QStringLiteral(KX_INSTALLED_PLUGIN_DIR)));
    // The installed folder is chosen only if it exists and the one beside the program does not.
    // With neither present the result is a folder that loadPlugins() reports as missing.
    if (!QFileInfo(beside).isDir() && QFileInfo(installed).isDir())
        return installed;
    return beside;
}

bool KxPluginMgr::loadPlugin(const QString &fileName, QString *error)
{
    // Stores the message only if the caller asked for one and returns false, so each early exit is
    // a single return.
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // Made absolute so that a file named once relatively and once in full is recognised as the
    // same plug-in.
    const QString path = QFileInfo(fileName).absoluteFilePath();
    for (const Entry &e : qAsConst(m_entries)) {
        if (e.fileName == path)
            return fail(QStringLiteral("%1: plug-in is already loaded").arg(fileName));
    }

    auto *library = new QLibrary(path);
    if (!library->load()) {
        // The reason has to be fetched before the library object that holds it is deleted.
        const QString why = library->errorString();
        delete library;
        return fail(QStringLiteral("%1: cannot load plug-in: %2").arg(fileName, why));
    }
    // From here on the library is in memory, so a refusal must also unload it and free its object.
    auto refuse = [&](const QString &message) {
        library->unload();
        delete library;
        return fail(QStringLiteral("%1: %2").arg(fileName, message));
    };
    auto sdkVersion = reinterpret_cast<KxGetSDKVersionFunction>(library->resolve("getSDKVersion"));
    if (!sdkVersion)
        return refuse(QStringLiteral("not a plug-in: it does not export getSDKVersion"));
    auto definitionFunction = reinterpret_cast<KxGetPluginDefinitionFunction>(library->resolve("getPluginDefinition"));
    if (!definitionFunction)
        return refuse(QStringLiteral("not a plug-in: it does not export getPluginDefinition"));
    // Asked before getPluginDefinition() is called, since a definition built against other headers
    // could have a different class layout. All four parts of the version must be equal.
    const quint32 version = sdkVersion();
    if (version != KxSdkVersion) {
        return refuse(QStringLiteral("built for SDK version %1, this host provides %2")
                          .arg(KxPlugin::versionString(version), KxPlugin::versionString(KxSdkVersion)));
    }
    KxPlugin *definition = definitionFunction();
    if (!definition)
        return refuse(QStringLiteral("getPluginDefinition returned no definition"));
    QString why;
    // On success the new entry keeps the library object until unloadAll() deletes it; on failure
    // it is still freed here.
    if (!addDefinition(definition, library, path, &why))
        return refuse(why);
    return true;
}

int KxPluginMgr::loadPlugins(const QString &path, QStringList *errors)
{
    QDir dir(path);
    if (!dir.exists()) {
        if (errors)
            errors->append(QStringLiteral("%1: plug-in folder does not exist").arg(path));
        return 0;
    }
    int loaded = 0;
    // Sorted by name so that the load order is fixed: if two plug-ins offer the same class, the
    // one whose file name sorts first gets it.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &info : files) {
        // Judges by the file name alone. Other files are skipped silently, while a library that
        // turns out not to be a plug-in adds an error and the loop goes on.
        if (!QLibrary::isLibrary(info.fileName()))
            continue;
        QString error;
        if (loadPlugin(info.filePath(), &error))
            ++loaded;
        else if (errors)
            errors->append(error);
    }
    return loaded;
}

bool KxPluginMgr::addPlugin(KxPlugin *definition, QString *error)
{
    if (!definition) {
        if (error)
            *error = QStringLiteral("no plug-in definition");
        return false;
    }
    // Catches the same definition given twice, which addDefinition() would not notice for a
    // plug-in without factories.
    for (const Entry &e : qAsConst(m_entries)) {
        if (e.definition == definition) {
            if (error)
                *error = QStringLiteral("plug-in %1 is already registered").arg(definition->getName());
            return false;
        }
    }
    // A null library marks an entry with nothing to unload; unloadAll() then only unregisters its
    // classes.
    return addDefinition(definition, nullptr, QString(), error);
}

bool KxPluginMgr::addDefinition(KxPlugin *definition, QLibrary *library, const QString &fileName, QString *error)
{
    // Check everything first so that a refused plug-in registers nothing.
    const QList<KxClassFactory *> factories = definition->getClassFactories();
    // These sets catch clashes within the plug-in itself, which the member tables cannot show yet:
    // if two of its factories have the same class name, the second one is refused.
    QSet<QString> names;
    QSet<KxGUID> guids;
    for (KxClassFactory *factory : factories) {
        if (!factory || !factory->metaObject()) {
            *error = QStringLiteral("plug-in %1 lists an empty class factory").arg(definition->getName());
            return false;
        }
        const QString name = factory->className();
        const KxGUID guid = factory->getGUID();
        if (m_byName.contains(name) || names.contains(name)) {
            *error = QStringLiteral("class %1 of plug-in %2 is already registered").arg(name, definition->getName());
            return false;
        }
        // A null identifier means that the class has none, so any number of factories may have it;
        // they are found by name only.
        if (!guid.isNull() && (m_byGuid.contains(guid) || guids.contains(guid))) {
            *error = QStringLiteral("class identifier %1 of %2 is already registered").arg(guid.toString(), name);
            return false;
        }
        names.insert(name);
        if (!guid.isNull())
            guids.insert(guid);
    }

    // Nothing is refused from here on, so the tables can be changed without a way back.
    m_entries.append(Entry{definition, library, fileName});
    for (KxClassFactory *factory : factories) {
        m_factories.append(factory);
        m_byName.insert(factory->className(), factory);
        if (!factory->getGUID().isNull())
            m_byGuid.insert(factory->getGUID(), factory);
    }
    // Engines registered before this plug-in get its classes now; those deleted meanwhile have
    // become null pointers.
    for (const QPointer<QScriptEngine> &engine : qAsConst(m_engines)) {
        if (!engine)
            continue;
        for (KxClassFactory *factory : factories)
            factory->registerClass(engine);
    }
    // Emitted last, so that receivers already find the new classes in the tables.
    emit pluginAdded(definition);
    return true;
}

void KxPluginMgr::unloadAll()
{
    while (!m_entries.isEmpty()) {
        // Newest first, so a plug-in goes before those that were registered ahead of it.
        const Entry entry = m_entries.takeLast();
        const QList<KxClassFactory *> factories = entry.definition->getClassFactories();
        for (KxClassFactory *factory : factories) {
            m_factories.removeOne(factory);
            m_byName.remove(factory->className());
            // Harmless for a null identifier, which is never entered in this table.
            m_byGuid.remove(factory->getGUID());
        }
        if (entry.library) {
            // Must follow the loop above: the definition came from this library and cannot be used
            // once its code is unloaded.
            entry.library->unload();
            delete entry.library;
        }
    }
}

QList<KxPlugin *> KxPluginMgr::getPlugins() const
{
    QList<KxPlugin *> list;
    for (const Entry &e : m_entries)
        list.append(e.definition);
    return list;
}

QString KxPluginMgr::getPluginFileName(const KxPlugin *definition) const
{
    // The result is empty both for an unknown definition and for one registered through
    // addPlugin().
    for (const Entry &e : m_entries) {
        if (e.definition == definition)
            return e.fileName;
    }
    return QString();
}

KxClassFactory *KxPluginMgr::findClassFactory(const QString &className) const
{
    return m_byName.value(className);
}

KxClassFactory *KxPluginMgr::findClassFactory(const KxGUID &guid) const
{
    // Null if nothing is registered under the identifier.
    return m_byGuid.value(guid);
}

QObject *KxPluginMgr::createObject(const QString &className) const
{
    KxClassFactory *factory = findClassFactory(className);
    return factory ? factory->createObject() : nullptr;
}

void KxPluginMgr::registerClasses(QScriptEngine *engine)
{
    if (!engine)
        return;
    // Drops the entries of engines that have been deleted.
    m_engines.removeAll(QPointer<QScriptEngine>());
    bool known = false;
    for (const QPointer<QScriptEngine> &e : qAsConst(m_engines))
        known = known || e == engine;
    if (!known)
        m_engines.append(engine);
    // Done for a known engine too, which sets its global constructors again.
    for (KxClassFactory *factory : qAsConst(m_factories))
        factory->registerClass(engine);
}
