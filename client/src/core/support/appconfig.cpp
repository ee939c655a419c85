/*
 * Builds the client's settings in layers and holds the set in force. load() starts from
 * defaults(), then passes environment values and after them command-line values through
 * applyValue(), so a later source overwrites an earlier one. The first value refused ends the load
 * with an error text. load() leaves the process-wide configuration alone: current() gives the
 * defaults until setCurrent() replaces them.
 */
#include "core/support/appconfig.h"

#include <QProcessEnvironment>

#include <algorithm>
#include <array>

namespace {

enum class Field { ServiceUrl, VendorWebsiteUrl, AlarmSoundUrl, NetworkTimeHost, WhatsAppUrl, ContactEmail, OpenRoute };

struct SettingSpec
{
    const char *option;
    const char *environment;
    Field field;
};

// Each row ties both names of a setting to its field, so the environment pass and the option
// search in load() share one table. Environment values are applied in this order, which decides
// which error is reported first.
constexpr std::array kSettings{
    SettingSpec{"--service-url", "POS_SERVICE_URL", Field::ServiceUrl},
    SettingSpec{"--vendor-url", "POS_VENDOR_URL", Field::VendorWebsiteUrl},
    SettingSpec{"--alarm-sound-url", "POS_ALARM_SOUND_URL", Field::AlarmSoundUrl},
    SettingSpec{"--ntp-host", "POS_NTP_HOST", Field::NetworkTimeHost},
    SettingSpec{"--whatsapp-url", "POS_WHATSAPP_URL", Field::WhatsAppUrl},
    SettingSpec{"--contact-email", "POS_CONTACT_EMAIL", Field::ContactEmail},
    SettingSpec{"--open", "POS_OPEN_ROUTE", Field::OpenRoute},
};

// Built from the defaults on first use. current() hands out a reference to this one object, so a
// reference kept across setCurrent() shows the new values.
AppConfig &currentConfig()
{
    static AppConfig config = AppConfig::defaults();
    return config;
}

// Stores an accepted value in its one field and returns true; otherwise config stays untouched,
// *error is filled and the result is false. error must not be null, which load() sees to.
bool applyValue(AppConfig &config, const SettingSpec &setting, const QString &value, QString *error)
{
    const QString name = QString::fromLatin1(setting.option);
    // Handled ahead of the URL test below, which would refuse a plain host name for having no
    // scheme.
    if (setting.field == Field::NetworkTimeHost) {
        const QString host = value.trimmed();
        if (host.isEmpty() || host.contains(QLatin1Char('/')) || host.contains(QLatin1Char(' '))) {
            *error = QStringLiteral("%1: not a host name: %2").arg(name, value);
            return false;
        }
        config.networkTimeHost = host;
        return true;
    }
    if (setting.field == Field::OpenRoute) {
        // Route names are exact: only white space around the name goes.
        const QString route = value.trimmed();
        if (route.isEmpty()) {
            *error = QStringLiteral("%1 needs a route name").arg(name);
            return false;
        }
        config.openRoute = route;
        return true;
    }
    if (setting.field == Field::ContactEmail) {
        const QString address = value.trimmed();
        const auto at = address.indexOf(QLatin1Char('@'));
        // indexOf() gives -1 without an @ and 0 with nothing before it, so at <= 0 refuses both.
        // For "a@" at is 1, the last index, and that is refused too.
        if (at <= 0 || at == address.size() - 1 || address.contains(QLatin1Char(' '))) {
            *error = QStringLiteral("%1: not an e-mail address: %2").arg(name, value);
            return false;
        }
        config.contactEmail = address;
        return true;
    }

    const QUrl url(value.trimmed(), QUrl::StrictMode);
    // These URLs may lack a host, as the default alarm sound does. "localhost:8080" is still
    // refused: localhost reads as the scheme and the host stays empty.
    const bool isLocalResource = url.scheme() == QLatin1String("qrc") || url.isLocalFile();
    if (!url.isValid() || url.scheme().isEmpty() || (url.host().isEmpty() && !isLocalResource)) {
        *error = QStringLiteral("%1: not an absolute URL: %2").arg(name, value);
        return false;
    }
    switch (setting.field) {
    case Field::ServiceUrl: {
        if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
            *error = QStringLiteral("%1: the service URL must be http or https: %2").arg(name, value);
            return false;
        }
        // Only the origin counts: the client appends "/api/v1" itself.
        QUrl origin;
        origin.setScheme(url.scheme());
        origin.setHost(url.host());
        // port() is -1 when the URL names none, and setting -1 leaves the port unset. Given port
        // 8443 and the path /shop, the port stays and the path goes.
        origin.setPort(url.port());
        config.serviceUrl = origin;
        break;
    }
    case Field::VendorWebsiteUrl:
        config.vendorWebsiteUrl = url;
        break;
    case Field::AlarmSoundUrl:
        config.alarmSoundUrl = url;
        break;
    case Field::WhatsAppUrl:
        config.whatsAppUrl = url;
        break;
    case Field::NetworkTimeHost:
    case Field::ContactEmail:
    case Field::OpenRoute:
        break; // not URLs, handled above
    }
    return true;
}

} // namespace

AppConfig AppConfig::defaults()
{
    AppConfig config;
    config.serviceUrl = QUrl(QStringLiteral("http://127.0.0.1:8080"));
    config.vendorWebsiteUrl = QUrl(QStringLiteral("https://www.korvanpos.com"));
    config.alarmSoundUrl = QUrl(QStringLiteral("qrc:/assets/sounds/order-alarm.wav"));
    config.networkTimeHost = QStringLiteral("pool.ntp.org");
    config.whatsAppUrl = QUrl(QStringLiteral("https://wa.me/"));
    config.contactEmail = QStringLiteral("support@korvanpos.com");
    return config;
}

std::optional<AppConfig> AppConfig::load(const QStringList &arguments, QString *error, const RouteCheck &checkRoute)
{
    QString ignored;
    // From here on the text can be written without a null test, here and in applyValue().
    if (!error)
        error = &ignored;

    AppConfig config = defaults();
    const auto environment = QProcessEnvironment::systemEnvironment();
    for (const auto &setting : kSettings) {
        const QString value = environment.value(QString::fromLatin1(setting.environment));
        // An empty variable counts as unset, whereas an empty option value such as "--open="
        // reaches applyValue() and is refused. A malformed variable ends the load even when an
        // option would have replaced it.
        if (!value.isEmpty() && !applyValue(config, setting, value, error))
            return std::nullopt;
    }

    // The first argument is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString option = arguments.at(i);
        QString value;
        // Splitting at the first '=' lets the value hold more of them, as a URL query may.
        const auto equals = option.indexOf(QLatin1Char('='));
        if (equals > 0) {
            value = option.mid(equals + 1);
            option.truncate(equals);
        }
        const auto setting = std::find_if(kSettings.begin(), kSettings.end(),
                                          [&](const SettingSpec &s) { return option == QLatin1String(s.option); });
        if (setting == kSettings.end()) {
            // Qt's own options (-platform, -style, ...) were taken out by QApplication already.
            *error = QStringLiteral("unknown option: %1").arg(option);
            return std::nullopt;
        }
        if (equals < 0) {
            if (i + 1 >= arguments.size()) {
                *error = QStringLiteral("%1 needs a value").arg(option);
                return std::nullopt;
            }
            // The next argument is taken whatever it looks like, and i moves past it: with
            // "--open" at 1 the value is at 2 and the loop goes on at 3.
            value = arguments.at(++i);
        }
        if (!applyValue(config, *setting, value, error))
            return std::nullopt;
    }
    // Runs once all sources are in, so only the route that won is checked; without a checkRoute
    // the name is accepted as it is.
    if (!config.openRoute.isEmpty() && checkRoute) {
        if (const auto refusal = checkRoute(config.openRoute)) {
            *error = QStringLiteral("--open: %1").arg(*refusal);
            return std::nullopt;
        }
    }
    return config;
}

const AppConfig &AppConfig::current()
{
    return currentConfig();
}

void AppConfig::setCurrent(const AppConfig &config)
{
    currentConfig() = config;
}
