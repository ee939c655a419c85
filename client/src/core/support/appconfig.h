#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Settings of the installation: where the service is and the few outside
// addresses the client opens. Defaults live here; environment variables and
// command-line options override them.
struct AppConfig
{
    QUrl serviceUrl;          // origin of the service; "/api/v1" is appended by the HTTP client
    QUrl vendorWebsiteUrl;    // opened by the update dialog
    QUrl alarmSoundUrl;       // played while QR orders wait
    QString networkTimeHost;  // SNTP server for sale-return numbers
    QUrl whatsAppUrl;         // click-to-chat address
    QString contactEmail;     // where the legal pages send questions

    static AppConfig defaults();

    // Reads POS_SERVICE_URL, POS_VENDOR_URL, POS_ALARM_SOUND_URL, POS_NTP_HOST,
    // POS_WHATSAPP_URL and POS_CONTACT_EMAIL, then the options --service-url,
    // --vendor-url, --alarm-sound-url, --ntp-host, --whatsapp-url and
    // --contact-email (options win). Gives none
    // and an error text for a malformed value or an unknown option.
    static std::optional<AppConfig> load(const QStringList &arguments, QString *error);

    // The configuration in force for this process.
    static const AppConfig &current();
    static void setCurrent(const AppConfig &config);
};
