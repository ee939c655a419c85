// Whole-process figures of the till, each compared in the same run with a bare
// Qt Widgets window (barewindow) started the same way:
// - start: from starting the process to its first window painted and flushed
//   (the client's splash), told by Qt's own painting log line "Flushing";
// - memory: resident memory of the bare window once painted, of the client at
//   its splash, and of the till with 1,000 products paged into the picker and
//   100 held orders on the board (tillmemory).
// The service runs in this process on loopback, on a SQLite file seeded with the
// products and the held orders. Runs alternate between the programs, so load
// from elsewhere on the machine falls on both; medians are printed.
//
//   startuprun [runs]      (default 15; QT_QPA_PLATFORM defaults to offscreen)
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "benchreplies.h"
#include "benchshop.h"

namespace {

using namespace bench;

constexpr int kProducts = 1000;
constexpr int kHeldOrders = 100;
constexpr int kLinesPerOrder = 4;

Json productBody(int i)
{
    return Json{{"name", "Item " + std::to_string(i) + " Masala 100g"},
                {"purchasePrice", "85.00"},
                {"sellingPrice", "100"},
                {"barCode", "89" + std::to_string(100000000 + i)},
                {"quantity", std::to_string(50 + i % 97)},
                {"hsn", "0910"},
                {"GSTRate", "5"},
                {"saleSGST", "2.38"},
                {"saleCGST", "2.38"},
                {"saleIGST", "4.76"},
                {"purchaseSGST", "1.00"},
                {"purchaseCGST", "1.00"},
                {"purchaseIGST", "2.00"},
                {"baseSellingPrice", "95.24"},
                {"basePurchasePrice", "80.00"},
                {"sellerName", "Metro Cash & Carry"},
                {"available", true},
                {"batchNumber", "B1"},
                {"mrp", "105"}};
}

// Held orders stored the way the till holds them: its own copy form, lines
// carrying the shop's products as listed.
void holdOrders(quint16 port)
{
    Till till(port);
    const auto [status, page] = till.exchange("GET", "/api/v1/inventory/me?page=1&limit=100");
    const Json listed = Json::parse(page, nullptr, false);
    if (status != 200 || !listed.contains("inventories"))
        qFatal("Cannot list the products: %d", status);
    const Json &products = listed["inventories"];
    for (int i = 0; i < kHeldOrders; ++i) {
        Order order;
        order.id = QStringLiteral("-1");
        order.kotId = QStringLiteral("2026-12-16 10:00:00.%1").arg(i, 3, 10, QLatin1Char('0'));
        order.tableNo = QString::number(1 + i);
        order.userName = QStringLiteral("Asha");
        for (int line = 0; line < kLinesPerOrder; ++line) {
            OrderItemInput item;
            item.product = Product::fromMap(products.at(std::size_t(i * kLinesPerOrder + line) % products.size()));
            item.quantity = 1 + line % 3;
            order.orderItems.append(item);
        }
        const auto [held, reply] = till.exchange("POST", "/api/v1/billingorder/new", order.toMapForCopy().dump());
        if (held != 201 && held != 200)
            qFatal("Cannot hold an order: %d %s", held, reply.c_str());
    }
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double residentMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

struct Run
{
    double firstFrameMs = -1;
    double residentMb = 0;
    QByteArray line;
};

void stop(QProcess &process)
{
    process.kill();
    process.waitForFinished(5000);
}

// Starts `program` and waits for a line holding `marker` on the channel given;
// the time to it and the resident memory at that moment.
Run runUntilLine(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                 QProcess::ProcessChannel channel, const QByteArray &marker, const QByteArray &input = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setReadChannel(channel);
    if (channel == QProcess::StandardError)
        process.setStandardOutputFile(QProcess::nullDevice());
    else
        process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        qFatal("Cannot start %s", qPrintable(program));
    if (!input.isEmpty()) {
        process.write(input);
        process.closeWriteChannel();
    }
    Run run;
    QByteArray pending;
    while (timer.elapsed() < 60000 && process.state() == QProcess::Running) {
        if (!process.canReadLine() && !process.waitForReadyRead(1000))
            continue;
        while (process.canReadLine()) {
            const QByteArray line = process.readLine();
            if (line.contains(marker)) {
                run.firstFrameMs = double(timer.nsecsElapsed()) / 1e6;
                run.residentMb = residentMegabytes(process.processId());
                run.line = line.trimmed();
                stop(process);
                return run;
            }
        }
    }
    stop(process);
    qFatal("%s gave no \"%s\" line", qPrintable(program), marker.constData());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QTemporaryDir folder;
    BenchShop shop(folder.filePath(QStringLiteral("shop.sqlite")), kProducts, productBody);
    holdOrders(shop.port());
    const QString serviceUrl = QStringLiteral("http://127.0.0.1:%1").arg(shop.port());

    // A home of their own: no saved session, settings or cookies of the user's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString home = folder.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
    QDir().mkpath(folder.filePath(QStringLiteral("runtime")));
    QFile::setPermissions(folder.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("POS_SERVICE_URL"), serviceUrl);
    environment.insert(QStringLiteral("POS_NTP_HOST"), QStringLiteral("127.0.0.1:9"));
    QProcessEnvironment painting = environment;
    painting.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.widgets.painting=true"));

    std::vector<double> bareMs, clientMs, bareMb, splashMb, tillMb;
    QByteArray tillLine;
    for (int i = 0; i < runs; ++i) {
        const Run bare = runUntilLine(QStringLiteral(POS_BAREWINDOW), {}, painting, QProcess::StandardError, "Flushing");
        const Run client = runUntilLine(QStringLiteral(POS_CLIENT), {}, painting, QProcess::StandardError, "Flushing");
        bareMs.push_back(bare.firstFrameMs);
        clientMs.push_back(client.firstFrameMs);
        bareMb.push_back(bare.residentMb);
        splashMb.push_back(client.residentMb);
    }
    const int memoryRuns = std::max(1, runs / 3);
    for (int i = 0; i < memoryRuns; ++i) {
        const Run till = runUntilLine(QStringLiteral(POS_TILLMEMORY), {kEmail, QStringLiteral("--service-url"), serviceUrl},
                                      environment, QProcess::StandardOutput, "ready", kPassword.toUtf8() + '\n');
        tillMb.push_back(till.residentMb);
        tillLine = till.line;
    }

    const double bareStart = median(bareMs);
    const double clientStart = median(clientMs);
    std::printf("runs: %d start, %d memory (medians)\n", runs, memoryRuns);
    std::printf("start to first painted window, bare Qt window:   %7.1f ms\n", bareStart);
    std::printf("start to first painted window, client (splash):  %7.1f ms  (%.2fx the bare window)\n", clientStart,
                bareStart > 0 ? clientStart / bareStart : 0);
    std::printf("resident memory, bare Qt window:                  %7.1f MB\n", median(bareMb));
    std::printf("resident memory, client at its splash:            %7.1f MB\n", median(splashMb));
    std::printf("resident memory, %d products in the picker, %d held orders on the board: %.1f MB  (tillmemory: %s)\n",
                kProducts, kHeldOrders, median(tillMb), tillLine.constData());
    return 0;
}
