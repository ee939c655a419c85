/*
 * Reads and writes preferences through the store that openSettingsStore gives on each call, so no
 * value is cached here. A missing key reads as its default for a boolean and as none for a text.
 * Both setters go through writeValue, and seeding stores those same defaults, so a seeded boolean
 * reads as it did before.
 */
#include "core/support/preferences.h"

#include <QDebug>
#include <QStringList>

#include "core/platform/settingsstore.h"

namespace {

void writeValue(const QString &key, const QVariant &value)
{
    auto store = openSettingsStore();
    store->setValue(key, value);
    // Writes the change out now and brings status() up to date, so that a failure is noticed
    // below.
    store->sync();
    if (store->status() != QSettings::NoError)
        qWarning().noquote() << "Preference could not be stored:" << key;
}

void seedMissing(const QStringList &keys)
{
    for (const auto &key : keys) {
        if (!Preferences::contains(key))
            Preferences::setBool(key, Preferences::defaultBool(key));
    }
}

} // namespace

bool Preferences::defaultBool(const QString &key)
{
    return key == PreferenceKeys::barcodeButton;
}

bool Preferences::boolValue(const QString &key)
{
    const auto store = openSettingsStore();
    const QVariant value = store->value(key);
    // A missing key gives an invalid QVariant, while a stored false is valid: a barcode button
    // switched off stays off.
    if (!value.isValid())
        return defaultBool(key);
    return value.toBool();
}

std::optional<QString> Preferences::textValue(const QString &key)
{
    const auto store = openSettingsStore();
    const QVariant value = store->value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void Preferences::setBool(const QString &key, bool value)
{
    writeValue(key, value);
}

void Preferences::setText(const QString &key, const QString &value)
{
    writeValue(key, value);
}

bool Preferences::contains(const QString &key)
{
    return openSettingsStore()->contains(key);
}

void Preferences::seedHomeDefaults()
{
    using namespace PreferenceKeys;
    seedMissing({shareButton, barcodeButton, pendingOrders});
}

void Preferences::seedScreenDefaults()
{
    using namespace PreferenceKeys;
    seedMissing({shareButton, buzzerQrOrder, showName, inStockButton, barcodeButton, pendingOrders,
                 refreshPendingOrders, readyOrders});
}
