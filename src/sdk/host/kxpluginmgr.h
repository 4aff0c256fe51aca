#ifndef KXPLUGINMGR_H
#define KXPLUGINMGR_H

#include "kxglobal.h"
#include "kxguid.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class KxClassFactory;
class KxPlugin;
class QLibrary;
class QScriptEngine;

// Loads plug-in libraries and keeps every class factory they contribute,
// by class name and by identifier. Each factory is registered with every
// script engine handed to registerClasses(), also with engines registered
// before the plug-in came.
class KXCORE_EXPORT KxPluginMgr : public QObject
{
    Q_OBJECT
public:
    static KxPluginMgr *instance();

    // Default folder: "plugins" next to the program.
    static QString defaultPluginPath();

    // Loads one library through its two exports. Refuses, with a message
    // naming the file, a library that cannot be loaded, lacks an export,
    // reports another SDK version, returns no definition, or brings a class
    // that is already registered.
    bool loadPlugin(const QString &fileName, QString *error);
    // Loads every library in the folder, in file name order. Returns the
    // number loaded; every refusal is appended to errors.
    int loadPlugins(const QString &path, QStringList *errors);
    // Registers a definition that lives in this process already (a plug-in
    // linked statically, as tests do). The caller keeps ownership.
    bool addPlugin(KxPlugin *definition, QString *error);
    // Forgets every plug-in and unloads the libraries, last loaded first.
    // Every object the plug-ins made must be gone by then.
    void unloadAll();

    QList<KxPlugin *> getPlugins() const;
    // File name of the library a definition came from; empty for addPlugin().
    QString getPluginFileName(const KxPlugin *definition) const;
    QList<KxClassFactory *> getClassFactories() const { return m_factories; }
    KxClassFactory *findClassFactory(const QString &className) const;
    KxClassFactory *findClassFactory(const KxGUID &guid) const;
    // Creates an object through the factory of that class, or returns null.
    QObject *createObject(const QString &className) const;

    // Registers every factory with the engine now and every later one when
    // its plug-in arrives.
    void registerClasses(QScriptEngine *engine);

Q_SIGNALS:
    void pluginAdded(KxPlugin *definition);

private:
    KxPluginMgr();
    ~KxPluginMgr() override;
    bool addDefinition(KxPlugin *definition, QLibrary *library, const QString &fileName, QString *error);

    struct Entry
    {
        KxPlugin *definition;
        QLibrary *library;  // null for addPlugin()
        QString fileName;
    };
    QList<Entry> m_entries;
    QList<KxClassFactory *> m_factories;
    QHash<QString, KxClassFactory *> m_byName;
    QHash<KxGUID, KxClassFactory *> m_byGuid;
    QList<QPointer<QScriptEngine>> m_engines;
};

#define kxPluginMgr (KxPluginMgr::instance())

#endif
