// libFuzzer over what the service reads from a connection: the HTTP framing, the
// JSON of a body and each endpoint's body rules. An input is one request's bytes
// as they come off the wire (see service/tests/fuzz/corpus for real ones); an
// internal error or a reply that is not JSON stops the run like a crash does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QCoreApplication>
#include <QStandardPaths>

#include "fuzzshop.h"

namespace {

// The shop collects the records the inputs make; a fresh one now and then keeps
// every input about as quick as the first.
constexpr int kInputsPerShop = 5000;

std::unique_ptr<QCoreApplication> g_app;
std::unique_ptr<svctest::FuzzShop> g_shop;
int g_inputs = 0;

void freshShop()
{
    g_shop.reset();
    g_shop = std::make_unique<svctest::FuzzShop>();
    if (!g_shop->isReady()) {
        std::fprintf(stderr, "Cannot set up the fuzz shop\n");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    QStandardPaths::setTestModeEnabled(true);
    g_app = std::make_unique<QCoreApplication>(*argc, *argv);
    freshShop();
    // libFuzzer ends with exit(): the shop's worker threads must stop before Qt's
    // own globals (made after these pointers, so destroyed before them) go.
    std::atexit([] {
        g_shop.reset();
        g_app.reset();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (++g_inputs % kInputsPerShop == 0)
        freshShop();
    const QByteArray request(reinterpret_cast<const char *>(data), qsizetype(size));
    const svctest::FuzzShop::Outcome outcome = g_shop->feed(request);
    if (const auto problem = svctest::FuzzShop::problemWith(outcome)) {
        std::fprintf(stderr, "The service answered with %s: %.*s\n", qPrintable(*problem),
                     int(std::min<qsizetype>(outcome.body.size(), 500)), outcome.body.constData());
        std::abort();
    }
    return 0;
}
