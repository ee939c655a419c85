#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// Settings of the installation: where the service is and the few outside
// addresses the client opens. Defaults live here; environment variables and
// command-line options override them.
struct AppConfig
{
    QUrl serviceUrl; // origin of the service; "/api/v1" is appended by the HTTP client
    QUrl vendorWebsiteUrl; // opened by the update dialog
    QUrl alarmSoundUrl; // played while QR orders wait
    QString networkTimeHost; // SNTP server for sale-return numbers
    QUrl whatsAppUrl; // click-to-chat address
    QString contactEmail; // where the legal pages send questions
    QString openRoute; // the route opened over the home page once signed in; empty: none

    // Why a route cannot be opened by its name, or none when it can.
    using RouteCheck = std::function<std::optional<QString>(const QString &name)>;

    static AppConfig defaults();

    // Reads POS_SERVICE_URL, POS_VENDOR_URL, POS_ALARM_SOUND_URL, POS_NTP_HOST,
    // POS_WHATSAPP_URL, POS_CONTACT_EMAIL and POS_OPEN_ROUTE, then the options
    // --service-url, --vendor-url, --alarm-sound-url, --ntp-host, --whatsapp-url,
    // --contact-email and --open (options win). Gives none and an error text for
    // a malformed value, an unknown option or a route `checkRoute` refuses.
    static std::optional<AppConfig> load(const QStringList &arguments, QString *error,
                                         const RouteCheck &checkRoute = {});

    // The configuration in force for this process.
    static const AppConfig &current();
    static void setCurrent(const AppConfig &config);
};
