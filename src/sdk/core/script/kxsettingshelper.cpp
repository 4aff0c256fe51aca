/*
 * Reads and writes script values through one QSettings shared by all helper objects, with
 * fullKey() prefixing each key. Writers sync at once; getBoolValue() and getNumberValue() fetch
 * without a default, so that a missing value can be told from a stored one.
 */
#include "kxsettingshelper.h"

#include <QSettings>

namespace {

QSettings *settings()
{
    // Built on first use, so the application's organization and name must be set before then.
    static QSettings store;
    return &store;
}

}

KxSettingsHelper::KxSettingsHelper(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("KxSettingsHelper"));
}

QString KxSettingsHelper::fullKey(const QString &key)
{
    return QStringLiteral("Scripts/") + key;
}

void KxSettingsHelper::setValue(const QString &key, const QVariant &value)
{
    settings()->setValue(fullKey(key), value);
    settings()->sync();
}

QVariant KxSettingsHelper::getValue(const QString &key, const QVariant &defaultValue) const
{
    return settings()->value(fullKey(key), defaultValue);
}

bool KxSettingsHelper::getBoolValue(const QString &key, bool defaultValue) const
{
    const QVariant v = getValue(key);
    if (!v.isValid())
        return defaultValue;
    // Ini files give text back.
    const QString text = v.toString();
    // Other text, "TRUE" or "yes" included, reads as false and not as defaultValue.
    return text == QLatin1String("true") || text == QLatin1String("1");
}

QString KxSettingsHelper::getStringValue(const QString &key, const QString &defaultValue) const
{
    return getValue(key, defaultValue).toString();
}

double KxSettingsHelper::getNumberValue(const QString &key, double defaultValue) const
{
    bool ok = false;
    const double d = getValue(key).toDouble(&ok);
    // A missing key and text that is no number both end here with ok false.
    return ok ? d : defaultValue;
}

bool KxSettingsHelper::hasKey(const QString &key) const
{
    return settings()->contains(fullKey(key));
}

void KxSettingsHelper::remove(const QString &key)
{
    // QSettings also removes the keys below this one: removing "a" drops "a/b" too.
    settings()->remove(fullKey(key));
    settings()->sync();
}
