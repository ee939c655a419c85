/*
 * Creates the demo account when the store has no account yet. Three outcomes can be told apart:
 * nullopt when createAccount fails, `created` false when accounts exist, and `created` true with
 * the new password.
 */
#include "store/demoseed.h"

#include "store/credentials.h"
#include "store/store.h"

namespace svc {

std::optional<DemoSeedResult> seedDemo(Store &store, QString *error)
{
    if (store.accountCount() > 0)
        return DemoSeedResult{};

    NewAccount demo;
    demo.email = kDemoEmail;
    // Random for each database, so the returned result is how the caller learns it.
    demo.password = credentials::randomPassword(12);
    demo.name = QStringLiteral("Asha Verma");
    demo.businessName = QStringLiteral("Asha General Store");
    demo.phone = 9876543210;
    demo.address = QStringLiteral("12 MG Road, Pune, Maharashtra 411001");
    demo.taxFile = QStringLiteral("monthly");
    demo.gstIn = QStringLiteral("27ABCDE1234F1Z5");
    demo.dlNum = QStringLiteral("MH-PUN-20-123456");
    if (!store.createAccount(demo, error))
        return std::nullopt;
    return DemoSeedResult{true, demo.password};
}

} // namespace svc
