// A keyboard-wedge scan in the sale cart, from the scanner's first key to the
// new line's card painted on screen, against the service on loopback (its own
// thread, a SQLite file of 1,000 products) as a till runs beside its shop server.
#include <chrono>
#include <memory>
#include <set>

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "../client/tests/support/awaittask.h"
#include "benchshop.h"
#include "core/net/apiv1service.h"
#include "core/net/httpclient.h"
#include "core/session/authservice.h"
#include "core/platform/credentialstore.h"
#include "core/support/appconfig.h"
#include "core/support/preferences.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/app/routes.h"
#include "ui/app/routetable.h"
#include "ui/sale/createsale.h"
#include "ui/sale/productcardpurchase.h"
#include "interleaved.h"

namespace {

using namespace bench;

constexpr int kProducts = 1000;
// A fresh cart after as many lines as a 1366x768 window shows without scrolling.
constexpr int kScansPerCart = 5;
const QString kBaseRoute = QStringLiteral("(bench base page)");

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
                {"available", true},
                {"mrp", "105"}};
}

// Remembers every product card that has been painted at least once.
class PaintWatch : public QObject
{
public:
    bool painted(QObject *card) const { return m_painted.count(card) != 0; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<ProductCardPurchase *>(watched))
            m_painted.insert(watched);
        return false;
    }

private:
    std::set<QObject *> m_painted;
};

struct ScanBench
{
    QTemporaryDir folder;
    std::unique_ptr<BenchShop> shop;
    std::unique_ptr<MyApp> window;
    PaintWatch watch;
    int nextProduct = 0;
};

ScanBench &scanBench()
{
    static ScanBench *instance = [] {
        auto *made = new ScanBench;
        made->shop = std::make_unique<BenchShop>(made->folder.filePath(QStringLiteral("shop.sqlite")), kProducts,
                                                 productBody);
        QUrl origin(QStringLiteral("http://127.0.0.1"));
        origin.setPort(made->shop->port());
        AppConfig config = AppConfig::defaults();
        config.serviceUrl = origin;
        config.networkTimeHost = QStringLiteral("127.0.0.1:9"); // no clock server on a bench machine
        AppConfig::setCurrent(config);
        HttpClient::instance().setServiceOrigin(origin);
        ApiV1Service::setCookieDirectory(made->folder.filePath(QStringLiteral("cookies")));
        awaitTask(ApiV1Service::initCookiesManager());
        if (!awaitTask(AuthService().signInRequest(kEmail, kPassword)))
            qFatal("the bench shop refused the sign-in");
        // The cart scans; it does not open the picker by itself.
        Preferences::setBool(PreferenceKeys::barcodeButton, true);
        RouteTable routes = appRouteTable();
        routes.add(kBaseRoute, [] { return new QWidget; });
        made->window = std::make_unique<MyApp>(std::move(routes));
        made->window->resize(1366, 768);
        made->window->show();
        if (!QTest::qWaitForWindowExposed(made->window.get()))
            qFatal("the window was not shown");
        // The cart opens over a plain page: the splash's start-up checks are not measured here.
        made->window->navigator()->pushNamedAndRemoveUntil(kBaseRoute, {},
                                                           [](const RouteEntryInfo &) { return false; });
        qApp->installEventFilter(&made->watch);
        return made;
    }();
    return *instance;
}

CreateSale *openCart()
{
    auto *cart = new CreateSale(BillingPageArgs{});
    scanBench().window->navigator()->push(cart, QStringLiteral("/create_sale"));
    // The page reads its preferences after its first frame: scans before then are not what a till sees.
    if (!QTest::qWaitFor([cart] { return cart->preferencesRead(); }, 60000))
        qFatal("the cart did not read its preferences");
    return cart;
}

// Runs the event loop until `done` holds, waking on each event rather than
// polling at a fixed interval, so the figure is not rounded up to a poll step.
template<typename Done>
bool runUntil(Done &&done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.start(20);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::eventDispatcher()->processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void scan(QWidget *target, const QString &code)
{
    for (const QChar c : code)
        QTest::keyClick(target, c.toLatin1());
    QTest::keyClick(target, Qt::Key_Return);
}

void scanToLineOnScreen(benchmark::State &state)
{
    ScanBench &shop = scanBench();
    CreateSale *cart = nullptr;
    int scansInCart = kScansPerCart;
    for (auto _ : state) {
        if (scansInCart == kScansPerCart) {
            state.PauseTiming();
            if (cart)
                shop.window->navigator()->pop();
            cart = openCart();
            scansInCart = 0;
            state.ResumeTiming();
        }
        const std::size_t before = cart->cards().size();
        const QString code = QStringLiteral("89%1").arg(100000000 + shop.nextProduct++ % kProducts);
        QWidget *target = cart->findChild<QWidget *>(QStringLiteral("linesScroll"));
        QElapsedTimer timer;
        timer.start();
        scan(target, code);
        // The scanned product's card, painted: the line is on screen.
        const auto newCard = [&]() -> QObject * {
            const auto &lines = cart->order()->orderItems;
            for (int i = 0; i < lines.size() && i < int(cart->cards().size()); ++i) {
                if (lines[i].product && lines[i].product->barCode == code)
                    return cart->cards()[std::size_t(i)];
            }
            return nullptr;
        };
        const bool shown = runUntil(
            [&] {
                QObject *card = cart->cards().size() > before ? newCard() : nullptr;
                return card && shop.watch.painted(card);
            },
            5000);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!shown) {
            state.SkipWithError("the scanned line did not come up");
            break;
        }
        ++scansInCart;
    }
}
BENCHMARK(scanToLineOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    setCredentialStore(std::make_unique<InMemoryCredentialStore>());
    bench::initializeInterleaved(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
