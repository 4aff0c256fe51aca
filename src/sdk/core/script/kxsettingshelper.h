/*
 * Declares a QObject whose public slots scripts call to keep and read settings. The typed setters
 * only forward to setValue(), so every write takes one path, and the typed getters convert what
 * getValue() returns.
 */
#ifndef KXSETTINGSHELPER_H
#define KXSETTINGSHELPER_H

#include "kxglobal.h"

#include <QObject>
#include <QVariant>

// `new KxSettingsHelper` in scripts: values that scripts keep between runs
// (a preset's preferred options), stored in the host's settings under
// "Scripts/".
class KxSettingsHelper : public QObject
{
    Q_OBJECT
public:
    explicit KxSettingsHelper(QObject *parent = nullptr);

public Q_SLOTS:
    void setValue(const QString &key, const QVariant &value);
    QVariant getValue(const QString &key, const QVariant &defaultValue = QVariant()) const;
    void setBoolValue(const QString &key, bool value) { setValue(key, value); }
    bool getBoolValue(const QString &key, bool defaultValue = false) const;
    void setStringValue(const QString &key, const QString &value) { setValue(key, value); }
    QString getStringValue(const QString &key, const QString &defaultValue = QString()) const;
    void setNumberValue(const QString &key, double value) { setValue(key, value); }
    double getNumberValue(const QString &key, double defaultValue = 0) const;
    bool hasKey(const QString &key) const;
    void remove(const QString &key);

private:
    // Applied inside the methods, so callers pass bare keys; a key that already carries the prefix
    // would get it twice.
    static QString fullKey(const QString &key);
};

#endif
