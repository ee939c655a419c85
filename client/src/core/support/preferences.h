#pragma once

#include <QString>

#include <optional>

// The user's preferences in the key-value store (QSettings "KorvanPOS").
// No key contains "@": those keys are saved accounts.
namespace PreferenceKeys {
inline const QString shareButton = QStringLiteral("share-button-preference");
inline const QString barcodeButton = QStringLiteral("barcode-button-preference");
inline const QString pendingOrders = QStringLiteral("pending-orders-preference");
inline const QString readyOrders = QStringLiteral("ready-orders-preference");
inline const QString refreshPendingOrders = QStringLiteral("refresh-pending-orders-preference");
inline const QString inStockButton = QStringLiteral("in-stock-button-preference");
inline const QString showName = QStringLiteral("show-name-preference");
inline const QString buzzerQrOrder = QStringLiteral("buzzer-qr-order-preference");
inline const QString discountType = QStringLiteral("discount-type-preference");
inline const QString saleGst = QStringLiteral("sale-gst-preference");
inline const QString purchaseGst = QStringLiteral("purchase-gst-preference");
inline const QString defaultBill = QStringLiteral("defaultBill");
inline const QString defaultKot = QStringLiteral("default");
} // namespace PreferenceKeys

class Preferences
{
public:
    // The stored boolean, or the key's default when absent (true only for the barcode button).
    static bool boolValue(const QString &key);
    // The stored text; none when absent (no size chosen).
    static std::optional<QString> textValue(const QString &key);
    static void setBool(const QString &key, bool value);
    static void setText(const QString &key, const QString &value);
    static bool contains(const QString &key);

    // The default of a boolean key.
    static bool defaultBool(const QString &key);

    // The home screen's three keys, each written with its default only when missing, in order.
    static void seedHomeDefaults();
    // The preferences screen's eight switch keys, likewise.
    static void seedScreenDefaults();
};
