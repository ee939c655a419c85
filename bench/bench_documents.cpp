// Laying out and writing the documents a till prints most: an A4 invoice of
// 50 lines and an 80 mm receipt of 20 lines, written to a temporary folder.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTime>

#include "core/documents/a4invoice.h"
#include "core/documents/documentfile.h"
#include "core/documents/pdfui.h"
#include "interleaved.h"

namespace {

// Builds the same order for a given count on every call, so timings from separate runs compare.
// Both benchmarks take their lines from here, with only the count differing.
Order benchOrder(int lines)
{
    Order order;
    for (int i = 1; i <= lines; ++i) {
        Product product;
        product.name = QStringLiteral("Basmati Rice Premium %1").arg(i);
        // The prices agree with each other: a base of 100.00 plus 5 % tax of 5.00 gives 105.
        product.sellingPrice = 105;
        product.gstRate = QStringLiteral("5");
        product.baseSellingPrice = QStringLiteral("100.00");
        product.saleIGST = QStringLiteral("5.00");
        product.hsn = QStringLiteral("1006");
        product.mrp = 120;
        OrderItemInput line;
        line.product = product;
        line.quantity = 1 + i % 4;
        line.discountAmt = i % 3 == 0 ? QStringLiteral("5") : QStringLiteral("0");
        order.orderItems.append(line);
    }
    return order;
}

User benchShop()
{
    User user;
    user.businessName = QStringLiteral("Sharma Stores");
    user.gstIN = QStringLiteral("29ABCDE1234F1Z5");
    user.email = QStringLiteral("shop@example.com");
    user.phoneNumber = 9876543210;
    user.address = Json::parse(R"({"locality":"MG Road","city":"Bengaluru","state":"Karnataka","country":"India"})");
    return user;
}

// One folder shared by both benchmarks, made on the first call and removed with its contents when
// the static is destroyed at exit.
QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

void a4Invoice50Lines(benchmark::State &state)
{
    // The font family, the input and the path are prepared before the loop, so only laying out and
    // saving are timed.
    const QString family = documentFontFamily();
    A4InvoiceInput input{benchOrder(50),
                         QStringLiteral("Sharma Stores"),
                         false,
                         QStringLiteral("2025-01-05 10:15:00.000"),
                         QStringLiteral("85.00"),
                         QString(),
                         QStringLiteral("680.00"),
                         QStringLiteral("Invoice No: 42"),
                         OrderType::sale,
                         QStringLiteral("13600.00"),
                         QStringLiteral("13685.00"),
                         benchShop()};
    const QString path = folder().filePath(QStringLiteral("Invoice.pdf"));
    for (auto _ : state) {
        // The date is fixed rather than today's, which keeps the input the same whatever day the
        // benchmark runs.
        const QString error = saveDocument(path, a4InvoicePdf(input, family, QDate(2025, 1, 5)));
        // An empty string means the document was saved; any other text becomes the benchmark's
        // reported error in place of a time.
        if (!error.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
    }
}
BENCHMARK(a4Invoice50Lines)->Unit(benchmark::kMillisecond);

void receipt80mm20Lines(benchmark::State &state)
{
    const QString family = documentFontFamily();
    const ReceiptInput input{QDateTime(QDate(2025, 1, 5), QTime(10, 15)),
                             QStringLiteral("120.00"),
                             QStringLiteral("42"),
                             benchOrder(20),
                             QStringLiteral("2400.00"),
                             QStringLiteral("2520.00"),
                             benchShop()};
    const QString path = folder().filePath(QStringLiteral("Receipt.pdf"));
    for (auto _ : state) {
        // Rendering and saving are timed as one step, as for the invoice, again with a fixed time
        // of day.
        const QString error = saveDocument(path, receiptPdf(input, RollWidth::mm80, family, QTime(10, 15)));
        if (!error.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
    }
}
BENCHMARK(receipt80mm20Lines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the application object, whose constructor picks the platform plugin;
    // offscreen lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's font handling needs this object, so it has to outlive the benchmark runs below. It also
    // takes Qt's own options out of argc and argv before the benchmark setup reads them.
    QGuiApplication app(argc, argv);
    bench::initializeInterleaved(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
