/*
 * Starts a test service, opens the window and signs a new account in, then creates and reads
 * products through the client's own service calls. Setup stops early when the service is not
 * running, so isReady has to be checked before the accessors, which dereference their pointers
 * directly.
 */
#include "cartfixture.h"

#include "awaittask.h"
#include "core/net/apiv1service.h"
#include "core/products/productforminput.h"
#include "core/products/productservice.h"
#include "core/support/preferences.h"
#include "productinputs.h"
#include "screendriver.h"
#include "shellfixture.h"
#include "signedinclient.h"
#include "testservice.h"
#include "ui/app/myapp.h"

namespace {

const QString kEmail = QStringLiteral("till@carts.test");
const QString kPassword = QStringLiteral("carts-pass-1");

} // namespace

CartFixture::CartFixture()
{
    ScreenDriver::resetLocalState();
    m_service = std::make_unique<TestService>();
    if (!m_service->isRunning())
        return;
    m_shell = std::make_unique<ShellFixture>();
    m_shell->app().resize(1200, 900);
    awaitTask(ApiV1Service::initCookiesManager());
    signInNewAccount(*m_service, kEmail, kPassword);
    Preferences::seedHomeDefaults();
}

CartFixture::~CartFixture()
{
    // The window goes first, while the service it talks to still exists.
    m_shell.reset();
    m_service.reset();
}

bool CartFixture::isReady() const
{
    return m_service && m_service->isRunning() && m_shell;
}

Product CartFixture::createProduct(const QString &name, const QString &barcode, double stock)
{
    ProductFormInput input = gstProductInput(name, QString::number(stock));
    // 76.27 plus 18% tax of 13.73 makes the purchase price of 90.00; each half of the tax, 6.864,
    // rounds to 6.86.
    input.basePurchasePrice = QStringLiteral("76.27");
    input.purchaseIGST = QStringLiteral("13.73");
    input.purchaseCGST = QStringLiteral("6.86");
    input.purchaseSGST = QStringLiteral("6.86");
    if (!barcode.isEmpty())
        input.barCode = barcode;
    const ApiResponse reply = awaitTask(ProductService().createProduct(input));
    return Product::fromMap(reply.data["inventory"]);
}

Product CartFixture::storedProduct(const QString &id)
{
    return Product::fromMap(awaitTask(ProductService().getProduct(id)).data["inventory"]);
}
