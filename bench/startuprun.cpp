// Whole-process figures of the till, each compared in the same run with a bare
// Qt Widgets window (barewindow) started the same way:
// - start: from starting the process to its first window painted and flushed
//   (the client's splash), told by Qt's own painting log line "Flushing";
// - memory: resident memory of the bare window once painted, of the client at
//   its splash, and of the till with 1,000 products (or the second argument's
//   count) paged into the picker and 100 held orders on the board (tillmemory).
// The service runs in this process on loopback, on a SQLite file seeded with the
// products and the held orders. Every start is in a fresh home folder; the bare
// window opens at the size of the client's first window. Runs alternate
// between the programs, so load from elsewhere on the machine falls on both;
// medians of the completed starts are printed, and a start that missed its
// line is counted and shown with what it last wrote.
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
#include <QRegularExpression>
#include <QSize>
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

// One start of a program: the time to its line and the resident memory then,
// or why the line never came.
struct Run
{
    double firstFrameMs = -1;
    double residentMb = 0;
    QByteArray line;
    QByteArray failure;

    bool completed() const { return failure.isEmpty(); }
};

// The size of the region a painting log line flushed ("QRegion(0,0 1280x800)").
QSize flushedSize(const QByteArray &line)
{
    static const QRegularExpression region(QStringLiteral("QRegion\\(-?\\d+,-?\\d+ (\\d+)x(\\d+)\\)"));
    const auto match = region.match(QString::fromLatin1(line));
    return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
}

// A home, temporary and runtime folder of their own for one start: no
// settings, saved account, cookie or font cache of an earlier start.
class FreshHome
{
public:
    explicit FreshHome(const QProcessEnvironment &environment)
        : m_environment(environment)
    {
        const QString home = m_folder.filePath(QStringLiteral("home"));
        const QString runtime = m_folder.filePath(QStringLiteral("runtime"));
        const QString temporary = m_folder.filePath(QStringLiteral("tmp"));
        for (const QString &path : {home, runtime, temporary})
            QDir().mkpath(path);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_environment.insert(QStringLiteral("HOME"), home);
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_environment.insert(QStringLiteral("TMPDIR"), temporary);
    }

    const QProcessEnvironment &environment() const { return m_environment; }

private:
    QTemporaryDir m_folder;
    QProcessEnvironment m_environment;
};

void stop(QProcess &process)
{
    process.kill();
    process.waitForFinished(5000);
}

// The last lines a program wrote before it missed its line, for the report.
QByteArray lastLines(const QList<QByteArray> &lines)
{
    QByteArray tail;
    for (qsizetype i = std::max<qsizetype>(0, lines.size() - 3); i < lines.size(); ++i)
        tail += "\n      " + lines[i].trimmed().left(200);
    return tail;
}

// Starts `program` in a fresh home and waits for a line holding `marker` on
// the channel given; the time to it and the resident memory at that moment.
// A program that ends or has not written it within `limitS` seconds (a
// minute unless told) first is a missed run, with what it last wrote.
Run runUntilLine(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                 QProcess::ProcessChannel channel, const QByteArray &marker, const QByteArray &input = {},
                 int limitS = 60)
{
    const FreshHome home(environment);
    QProcess process;
    process.setProcessEnvironment(home.environment());
    process.setReadChannel(channel);
    if (channel == QProcess::StandardError)
        process.setStandardOutputFile(QProcess::nullDevice());
    else
        process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    Run run;
    if (!process.waitForStarted(10000)) {
        run.failure = "did not start: " + process.errorString().toUtf8();
        return run;
    }
    if (!input.isEmpty()) {
        process.write(input);
        process.closeWriteChannel();
    }
    QList<QByteArray> seen;
    const auto lookAtLines = [&] {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine();
            if (line.contains(marker)) {
                run.firstFrameMs = double(timer.nsecsElapsed()) / 1e6;
                run.residentMb = residentMegabytes(process.processId());
                run.line = line.trimmed();
                return true;
            }
            seen.append(line);
        }
        return false;
    };
    while (timer.elapsed() < qint64(limitS) * 1000 && process.state() == QProcess::Running) {
        process.waitForReadyRead(1000);
        if (lookAtLines()) {
            stop(process);
            return run;
        }
    }
    // What it wrote before it ended is still to be read.
    if (lookAtLines()) {
        stop(process);
        return run;
    }
    if (process.state() == QProcess::Running) {
        run.failure = "no \"" + marker + "\" line within " + QByteArray::number(limitS) + " s";
    } else {
        const QByteArray end = process.exitStatus() == QProcess::CrashExit
            ? QByteArray("crashed")
            : "exit code " + QByteArray::number(process.exitCode());
        run.failure = "ended (" + end + ") before a \"" + marker + "\" line";
    }
    run.failure += lastLines(seen);
    stop(process);
    return run;
}

// The starts of one program, the completed ones and the missed ones.
struct Starts
{
    std::vector<double> ms;
    std::vector<double> mb;
    std::vector<QByteArray> missed;
    std::vector<QSize> sizes;

    void add(const Run &run)
    {
        if (!run.completed()) {
            missed.push_back(run.failure);
            return;
        }
        ms.push_back(run.firstFrameMs);
        mb.push_back(run.residentMb);
        sizes.push_back(flushedSize(run.line));
    }

    // The size flushed first, when every completed start flushed the same.
    QSize size() const
    {
        if (sizes.empty() || std::any_of(sizes.begin(), sizes.end(), [&](QSize s) { return s != sizes.front(); }))
            return {};
        return sizes.front();
    }
};

void reportMissed(const char *program, const Starts &starts)
{
    if (starts.missed.empty())
        return;
    std::printf("  %s missed its line in %zu start(s):\n", program, starts.missed.size());
    for (const QByteArray &why : starts.missed)
        std::printf("    %s\n", why.constData());
}

QString sizeText(QSize size)
{
    return size.isValid() ? QStringLiteral("%1x%2").arg(size.width()).arg(size.height()) : QStringLiteral("varying");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    // The catalogue's size, for the picker scrolled through a bigger one.
    const int products = argc > 2 ? std::max(1, std::atoi(argv[2])) : kProducts;
    QTemporaryDir folder;
    BenchShop shop(folder.filePath(QStringLiteral("shop.sqlite")), products, productBody);
    holdOrders(shop.port());
    const QString serviceUrl = QStringLiteral("http://127.0.0.1:%1").arg(shop.port());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("POS_SERVICE_URL"), serviceUrl);
    environment.insert(QStringLiteral("POS_NTP_HOST"), QStringLiteral("127.0.0.1:9"));
    QProcessEnvironment painting = environment;
    painting.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.widgets.painting=true"));

    // A first start of each, not counted: it brings both programs' files into
    // memory, and the client's first frame gives the size of its window,
    // which the bare window takes.
    const Run first = runUntilLine(QStringLiteral(POS_CLIENT), {}, painting, QProcess::StandardError, "Flushing");
    const QSize windowSize = flushedSize(first.line);
    if (!first.completed() || !windowSize.isValid())
        qFatal("The client's first start gave no window size: %s", first.failure.constData());
    const QStringList bareArguments{sizeText(windowSize)};
    runUntilLine(QStringLiteral(POS_BAREWINDOW), bareArguments, painting, QProcess::StandardError, "Flushing");

    Starts bare;
    Starts client;
    std::vector<double> pairRatios;
    for (int i = 0; i < runs; ++i) {
        const Run bareRun = runUntilLine(QStringLiteral(POS_BAREWINDOW), bareArguments, painting,
                                         QProcess::StandardError, "Flushing");
        const Run clientRun = runUntilLine(QStringLiteral(POS_CLIENT), {}, painting, QProcess::StandardError,
                                           "Flushing");
        bare.add(bareRun);
        client.add(clientRun);
        if (bareRun.completed() && clientRun.completed())
            pairRatios.push_back(clientRun.firstFrameMs / bareRun.firstFrameMs);
    }
    Starts till;
    QByteArray tillLine;
    const int memoryRuns = std::max(1, runs / 3);
    for (int i = 0; i < memoryRuns; ++i) {
        const Run run = runUntilLine(QStringLiteral(POS_TILLMEMORY),
                                     {kEmail, QStringLiteral("--service-url"), serviceUrl}, environment,
                                     QProcess::StandardOutput, "ready", kPassword.toUtf8() + '\n',
                                     // Scrolled through page by page: a big catalogue takes its time.
                                     60 + products / 100);
        till.add(run);
        if (run.completed())
            tillLine = run.line;
    }

    const double bareStart = median(bare.ms);
    const double clientStart = median(client.ms);
    std::printf(
        "runs: %d start pairs, %zu completed by both; %d memory runs, %zu completed (medians of completed runs)\n",
        runs, pairRatios.size(), memoryRuns, till.ms.size());
    std::printf("start to first painted window, bare Qt window (%s):   %7.1f ms\n", qPrintable(sizeText(bare.size())),
                bareStart);
    std::printf("start to first painted window, client (splash, %s):  %7.1f ms  (%.2fx the bare window; "
                "median of the pairs' ratios %.2fx)\n",
                qPrintable(sizeText(client.size())), clientStart, bareStart > 0 ? clientStart / bareStart : 0,
                median(pairRatios));
    reportMissed("the bare window", bare);
    reportMissed("the client", client);
    std::printf("resident memory, bare Qt window:                  %7.1f MB\n", median(bare.mb));
    std::printf("resident memory, client at its splash:            %7.1f MB\n", median(client.mb));
    std::printf("resident memory, %d products in the picker, %d held orders on the board: %.1f MB  (tillmemory: %s)\n",
                products, kHeldOrders, median(till.mb), tillLine.constData());
    reportMissed("tillmemory", till);
    return pairRatios.empty() ? 1 : 0;
}
