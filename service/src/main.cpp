#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimeZone>

#include "seed/demoseed.h"
#include "service.h"
#include "store/accountstore.h"
#include "store/orderingkeystore.h"

namespace {

int g_signalFds[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalFds[0], &byte, 1);
}

// SIGINT/SIGTERM end the event loop from a socket notifier, outside the signal handler.
void quitOnSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte;
        [[maybe_unused]] const auto got = ::read(g_signalFds[1], &byte, 1);
        app.quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// A thousand tills' connections need more descriptors than the usual soft limit
// of 1024; the hard limit is what this process may take.
void raiseDescriptorLimit()
{
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int fail(const QString &message)
{
    err() << "pos-service: " << message << Qt::endl;
    return 2;
}

const char kUsage[] = "Usage: pos-service <command> [options]\n"
                      "\n"
                      "Commands:\n"
                      "  serve     --db PATH --port N [--host 127.0.0.1] [--seed demo]\n"
                      "            [--tls-cert FILE --tls-key FILE] [--latest-version V] [--time-zone ZONE]\n"
                      "            [--trusted-proxy ADDRESS]...\n"
                      "  add-user  --db PATH --email E [--password P] --business-name B --name N --phone DIGITS\n"
                      "            [--sub-user-of EMAIL] [--address A] [--tax-file T] [--gstin G] [--dl-num D]\n"
                      "            reads the password from standard input (one line) when --password is not given,\n"
                      "            e.g. from a pipe, so that it does not show in the process list\n"
                      "\n"
                      "PATH is a SQLite file, :memory: or postgres://user:password@host:port/database.\n"
                      "Run 'pos-service <command> --help' for a command's options.\n";

enum class Parsed { Run, HelpShown, Failed };

// Parses a command's options, showing its help when asked; a wrong command line gets
// a message on stderr.
Parsed parseOptions(QCommandLineParser &parser, const QStringList &arguments, const QStringList &required)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (!parser.parse(arguments)) {
        fail(parser.errorText());
        return Parsed::Failed;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out() << parser.helpText() << Qt::flush;
        return Parsed::HelpShown;
    }
    if (!parser.positionalArguments().isEmpty()) {
        fail(QStringLiteral("unexpected argument: ") + parser.positionalArguments().first());
        return Parsed::Failed;
    }
    for (const QString &name : required) {
        if (!parser.isSet(name) || parser.value(name).isEmpty()) {
            fail(QStringLiteral("missing --") + name);
            return Parsed::Failed;
        }
    }
    return Parsed::Run;
}

bool writeDemoCredentials(const QString &database, const QString &email, const QString &password)
{
    QFile file(database + QStringLiteral(".demo-credentials"));
    // Only the owner may read it: it holds a password.
    const QFile::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly))
        return false;
    file.setPermissions(ownerOnly);
    const QByteArray content = "email=" + email.toUtf8() + "\npassword=" + password.toUtf8() + '\n';
    return file.write(content) == content.size();
}

bool isFileDatabase(const QString &database)
{
    return database != QLatin1String(":memory:") && !database.startsWith(QLatin1String("postgres"));
}

int serve(QCoreApplication &app, const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serve the REST API."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("db"), QStringLiteral("Database."), QStringLiteral("PATH")},
        {QStringLiteral("port"), QStringLiteral("TCP port (0 picks a free one)."), QStringLiteral("N")},
        {QStringLiteral("host"), QStringLiteral("Address to listen on."), QStringLiteral("HOST"),
         QStringLiteral("127.0.0.1")},
        {QStringLiteral("seed"), QStringLiteral("Fill an empty database: 'demo'."), QStringLiteral("NAME")},
        {QStringLiteral("tls-cert"), QStringLiteral("PEM certificate for HTTPS."), QStringLiteral("FILE")},
        {QStringLiteral("tls-key"), QStringLiteral("PEM private key for HTTPS."), QStringLiteral("FILE")},
        {QStringLiteral("latest-version"), QStringLiteral("Newest client version to announce."), QStringLiteral("V"),
         QStringLiteral("1.0.3")},
        {QStringLiteral("time-zone"),
         QStringLiteral("The shop's time zone (an IANA name such as Asia/Kolkata); default: this machine's."),
         QStringLiteral("ZONE")},
        {QStringLiteral("trusted-proxy"),
         QStringLiteral("A reverse proxy (an address or ADDRESS/BITS) whose X-Forwarded-For names the client; "
                        "may be given more than once."),
         QStringLiteral("ADDRESS")},
    });
    const Parsed parsed = parseOptions(parser, arguments, {QStringLiteral("db"), QStringLiteral("port")});
    if (parsed != Parsed::Run)
        return parsed == Parsed::HelpShown ? 0 : 2;

    bool portOk = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&portOk);
    if (!portOk || port > 65535)
        return fail(QStringLiteral("--port must be a number from 0 to 65535"));
    const QString hostText = parser.value(QStringLiteral("host"));
    const QHostAddress host(hostText == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : hostText);
    if (host.isNull())
        return fail(QStringLiteral("--host must be an IP address: ") + hostText);
    if (parser.isSet(QStringLiteral("seed")) && parser.value(QStringLiteral("seed")) != QLatin1String("demo"))
        return fail(QStringLiteral("--seed only knows 'demo'"));
    const bool tls = parser.isSet(QStringLiteral("tls-cert")) || parser.isSet(QStringLiteral("tls-key"));
    if (tls
        && (parser.value(QStringLiteral("tls-cert")).isEmpty() || parser.value(QStringLiteral("tls-key")).isEmpty()))
        return fail(QStringLiteral("--tls-cert and --tls-key go together"));

    QTimeZone timeZone = QTimeZone::systemTimeZone();
    if (parser.isSet(QStringLiteral("time-zone"))) {
        const QString zoneName = parser.value(QStringLiteral("time-zone"));
        timeZone = QTimeZone(zoneName.toUtf8());
        if (zoneName.isEmpty() || !timeZone.isValid())
            return fail(QStringLiteral("--time-zone must be a time zone name such as Asia/Kolkata: ") + zoneName);
    }

    QList<svc::TrustedProxies::Network> proxies;
    for (const QString &proxy : parser.values(QStringLiteral("trusted-proxy"))) {
        const auto network = svc::TrustedProxies::parse(proxy);
        if (!network)
            return fail(QStringLiteral("--trusted-proxy must be an IP address or ADDRESS/BITS: ") + proxy);
        proxies.append(*network);
    }

    svc::ServiceOptions options;
    options.database = parser.value(QStringLiteral("db"));
    options.trustedProxies = svc::TrustedProxies(proxies);
    options.latestVersion = parser.value(QStringLiteral("latest-version"));
    options.timeZone = timeZone;
    svc::Service service(options);
    QString error;
    if (!service.open(&error))
        return fail(error);

    if (parser.isSet(QStringLiteral("seed"))) {
        const auto seeded = svc::seedDemo(service.store(), &error, options.timeZone);
        if (!seeded)
            return fail(QStringLiteral("cannot seed the demo shop: ") + error);
        if (seeded->created) {
            out() << "Demo account: " << svc::kDemoEmail << " / " << seeded->password << Qt::endl;
            if (isFileDatabase(options.database)
                && !writeDemoCredentials(options.database, svc::kDemoEmail, seeded->password))
                err() << "pos-service: cannot write " << options.database << ".demo-credentials" << Qt::endl;
        }
    }

    if (tls
        && !service.setTls(parser.value(QStringLiteral("tls-cert")), parser.value(QStringLiteral("tls-key")), &error))
        return fail(error);
    const quint16 listening = service.listen(host, quint16(port));
    if (listening == 0)
        return fail(QStringLiteral("cannot listen on %1:%2").arg(host.toString()).arg(port));

    quitOnSignals(app);
    out() << "Listening on " << (tls ? "https" : "http") << "://" << host.toString() << ':' << listening << Qt::endl;
    return app.exec();
}

// The first line of standard input, without its line end; empty when there is none.
QString passwordFromInput()
{
    QTextStream in(stdin);
    return in.readLine();
}

int addUser(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Create an account."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("db"), QStringLiteral("Database."), QStringLiteral("PATH")},
        {QStringLiteral("email"), QStringLiteral("Sign-in e-mail."), QStringLiteral("E")},
        {QStringLiteral("password"),
         QStringLiteral("Password. Without it, the first line of standard input is the password."),
         QStringLiteral("P")},
        {QStringLiteral("business-name"), QStringLiteral("Shop name."), QStringLiteral("B")},
        {QStringLiteral("name"), QStringLiteral("Owner or staff name."), QStringLiteral("N")},
        {QStringLiteral("phone"), QStringLiteral("Phone number, digits only."), QStringLiteral("DIGITS")},
        {QStringLiteral("sub-user-of"), QStringLiteral("E-mail of the business this staff account belongs to."),
         QStringLiteral("EMAIL")},
        {QStringLiteral("address"), QStringLiteral("Shop address."), QStringLiteral("A")},
        {QStringLiteral("tax-file"), QStringLiteral("GST filing period, e.g. monthly."), QStringLiteral("T"),
         QStringLiteral("monthly")},
        {QStringLiteral("gstin"), QStringLiteral("GSTIN."), QStringLiteral("G")},
        {QStringLiteral("dl-num"), QStringLiteral("Drug licence number."), QStringLiteral("D")},
    });
    const QStringList required{QStringLiteral("db"), QStringLiteral("email"), QStringLiteral("name"),
                               QStringLiteral("phone")};
    const Parsed parsed = parseOptions(parser, arguments, required);
    if (parsed != Parsed::Run)
        return parsed == Parsed::HelpShown ? 0 : 2;
    const bool subUser = parser.isSet(QStringLiteral("sub-user-of"));
    if (!subUser && parser.value(QStringLiteral("business-name")).isEmpty())
        return fail(QStringLiteral("missing --business-name"));

    const QString phoneText = parser.value(QStringLiteral("phone"));
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
    if (!digits.match(phoneText).hasMatch())
        return fail(QStringLiteral("--phone must be 1 to 15 digits"));

    // Kept off the command line, where every user of the machine could read it.
    const bool passwordGiven = parser.isSet(QStringLiteral("password"));
    const QString password = passwordGiven ? parser.value(QStringLiteral("password")) : passwordFromInput();
    if (password.isEmpty()) {
        return fail(passwordGiven ? QStringLiteral("missing --password")
                                  : QStringLiteral("missing --password, and no password line on standard input"));
    }

    svc::ServiceOptions options;
    options.database = parser.value(QStringLiteral("db"));
    svc::Service service(options);
    QString error;
    if (!service.open(&error))
        return fail(error);

    svc::NewAccount account;
    account.email = parser.value(QStringLiteral("email"));
    account.password = password;
    account.businessName = parser.value(QStringLiteral("business-name"));
    account.name = parser.value(QStringLiteral("name"));
    account.phone = phoneText.toLongLong();
    account.subUserOf = parser.value(QStringLiteral("sub-user-of"));
    account.address = parser.value(QStringLiteral("address"));
    account.taxFile = parser.value(QStringLiteral("tax-file"));
    account.gstIn = parser.value(QStringLiteral("gstin"));
    account.dlNum = parser.value(QStringLiteral("dl-num"));
    const auto id = svc::AccountStore(service.store()).createAccount(account, &error);
    if (!id)
        return fail(error);
    out() << "Created " << (subUser ? "sub-user" : "business") << " account " << account.email.toLower() << " with id "
          << *id << Qt::endl;
    return 0;
}

int orderingKey(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Issue a business's ordering key."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("db"), QStringLiteral("Database."), QStringLiteral("PATH")},
        {QStringLiteral("email"), QStringLiteral("Sign-in e-mail of the business."), QStringLiteral("E")},
    });
    const Parsed parsed = parseOptions(parser, arguments, {QStringLiteral("db"), QStringLiteral("email")});
    if (parsed != Parsed::Run)
        return parsed == Parsed::HelpShown ? 0 : 2;

    svc::ServiceOptions options;
    options.database = parser.value(QStringLiteral("db"));
    svc::Service service(options);
    QString error;
    if (!service.open(&error))
        return fail(error);
    const QString email = parser.value(QStringLiteral("email"));
    const auto account = svc::AccountStore(service.store()).accountByEmail(email);
    if (!account)
        return fail(QStringLiteral("no account ") + email);
    if (account->role != QLatin1String("business"))
        return fail(email + QStringLiteral(" is a sub-user; ordering keys belong to the business"));
    try {
        const QByteArray key = svc::OrderingKeyStore(service.store()).issue(account->id);
        out() << key << Qt::endl;
    } catch (const svc::StoreError &failure) {
        return fail(QString::fromUtf8(failure.what()));
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    raiseDescriptorLimit();
    QCoreApplication::setApplicationName(QStringLiteral("pos-service"));
    QStringList arguments = QCoreApplication::arguments();
    const QString command = arguments.size() > 1 ? arguments.at(1) : QString();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        out() << kUsage << Qt::flush;
        return 0;
    }
    if (command.isEmpty()) {
        err() << kUsage << Qt::flush;
        return 2;
    }
    // QCommandLineParser expects the program name first.
    arguments.removeAt(1);
    if (command == QLatin1String("serve"))
        return serve(app, arguments);
    if (command == QLatin1String("add-user"))
        return addUser(arguments);
    if (command == QLatin1String("ordering-key"))
        return orderingKey(arguments);
    fail(QStringLiteral("unknown command '") + command + QStringLiteral("'"));
    err() << kUsage << Qt::flush;
    return 2;
}
