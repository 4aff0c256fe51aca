/*
 * Gives the host tests one loaded plug-in and its file path, both taken from HOST_TEST_PLUGIN_DIR.
 */
#ifndef HOSTTESTUTIL_H
#define HOSTTESTUTIL_H

#include "kxpluginmgr.h"

#include <QDir>
#include <QString>
#include <QTest>

// Loads the test plug-in once per test program.
inline bool loadHostTestPlugin()
{
    // A failed load leaves this false, so the next call tries again.
    static bool loaded = false;
    if (!loaded) {
        QStringList errors;
        loaded = kxPluginMgr->loadPlugins(QStringLiteral(HOST_TEST_PLUGIN_DIR), &errors) == 1 && errors.isEmpty();
        if (!loaded)
            qWarning() << errors;
    }
    return loaded;
}

inline QString hostTestPluginFile()
{
    const QStringList files = QDir(QStringLiteral(HOST_TEST_PLUGIN_DIR)).entryList(QDir::Files);
    // Empty when the directory holds no file.
    return files.isEmpty() ? QString() : QDir(QStringLiteral(HOST_TEST_PLUGIN_DIR)).filePath(files.first());
}

#endif
