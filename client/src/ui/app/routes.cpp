/*
 * Builds the table that ties each route name to a factory for its page and to the argument that
 * page accepts. RouteTable::build looks a name up here, checks the argument against the row and
 * only then runs the factory. So a factory can rely on the argument's type and leaves presence to
 * its rule: Required hands over a reference, MayBeAbsent an optional. The factories create pages
 * without a parent, and whoever calls build has to take them over.
 */
#include "ui/app/routes.h"

#include <optional>

#include "core/models/ordertype.h"
#include "core/models/user.h"
#include "core/reports/tablearg.h"
#include "ui/app/billingpageargs.h"
#include "ui/app/checkoutpageargs.h"
#include "ui/app/createpartyarguments.h"
#include "ui/app/createproductargs.h"
#include "ui/app/estimatebillingpageargs.h"
#include "ui/app/productlistpageargs.h"
#include "ui/app/screenarguments.h"
#include "ui/app/signinpageargs.h"
#include "ui/checkout/checkoutpage.h"
#include "ui/expenses/createexpensepage.h"
#include "ui/expenses/expensepage.h"
#include "ui/heldorders/billinglistscreen.h"
#include "ui/onlineorders/onlineorderlist.h"
#include "ui/parties/createpartypage.h"
#include "ui/parties/partycreditpage.h"
#include "ui/parties/partylistpage.h"
#include "ui/products/createproduct.h"
#include "ui/products/searchproductlistscreen.h"
#include "ui/reports/reportspage.h"
#include "ui/reports/reporttable.h"
#include "ui/sale/createestimate.h"
#include "ui/sale/createpurchase.h"
#include "ui/sale/createsale.h"
#include "ui/sale/createsalereturn.h"
#include "ui/session/aboutoptionpage.h"
#include "ui/session/changepassword.h"
#include "ui/session/defaultpreferences.h"
#include "ui/session/homepage.h"
#include "ui/session/setpinpage.h"
#include "ui/session/signinpage.h"
#include "ui/session/switchaccountpage.h"

// The table is filled anew on each call and returned by value, so a caller that only asks whether
// a name exists still pays for all the rows. Names match exactly, case and leading slash included:
// "about" is a route, "/about" is not.
RouteTable appRouteTable()
{
    RouteTable table;
    // Without an argument the factory gets an empty optional; with one it gets the account whose
    // e-mail the form starts with.
    table.add<SignInPageArgs>(QStringLiteral("/sign-in"), ArgumentRule::MayBeAbsent,
                              [](const std::optional<SignInPageArgs> &args) { return new SignInPage(args); });
    table.add(QStringLiteral("/home"), [] { return new HomePage; });
    table.add(QStringLiteral("Switch_Account"), [] { return new SwitchAccountPage; });
    table.add(QStringLiteral("about"), [] { return new AboutOptionPage; });
    table.add(QStringLiteral("default-preferences"), [] { return new DefaultPreferences; });
    // The optional holds a copy taken from the std::any, so moving the user into the page leaves
    // the caller's argument as it was.
    table.add<User>(QStringLiteral("changepassword"), ArgumentRule::MayBeAbsent,
                    [](std::optional<User> user) { return new ChangePassword(std::move(user)); });
    // true = change mode, which also offers removing the lock.
    table.add<bool>(QStringLiteral("set-pin"), ArgumentRule::Required,
                    [](const bool &change) { return new SetPinPage(change); });
    // Copying the record copies only the shared pointer to the cart's lines, so the picker counts
    // stock on the live list.
    table.add<ProductListPageArgs>(QStringLiteral("/search-product-list-screen"), ArgumentRule::Required,
                                   [](const ProductListPageArgs &args) { return new SearchProductListScreen(args); });
    table.add<CreateProductArgs>(QStringLiteral("/create-product"), ArgumentRule::Required,
                                 [](const CreateProductArgs &args) { return new CreateProduct(args); });
    table.add<BillingPageArgs>(QStringLiteral("/create_sale"), ArgumentRule::Required,
                               [](const BillingPageArgs &args) { return new CreateSale(args); });
    table.add<EstimateBillingPageArgs>(QStringLiteral("/create_estimate"), ArgumentRule::Required,
                                       [](const EstimateBillingPageArgs &args) { return new CreateEstimate(args); });
    // The argument has to stay optional: RouteOpener lists this name as one that opens with no
    // argument at all.
    table.add<BillingPageArgs>(QStringLiteral("/create_purchase"), ArgumentRule::MayBeAbsent,
                               [](std::optional<BillingPageArgs> args) { return new CreatePurchase(std::move(args)); });
    table.add(QStringLiteral("/create_sale_return"), [] { return new CreateSaleReturn; });
    // The std::any must hold an OrderType itself. An int with the same value is another type and
    // ends in a RouteError.
    table.add<OrderType>(QStringLiteral("/billing-list"), ArgumentRule::Required,
                         [](const OrderType &type) { return new BillingListScreen(type); });
    table.add<CheckoutPageArgs>(QStringLiteral("/checkout"), ArgumentRule::Required,
                                [](const CheckoutPageArgs &args) { return new CheckoutPage(args); });
    table.add<CreatePartyArguments>(QStringLiteral("/create_party"), ArgumentRule::Required,
                                    [](const CreatePartyArguments &args) { return new CreatePartyPage(args); });
    table.add(QStringLiteral("/party_list"), [] { return new PartyListPage; });
    table.add<ScreenArguments>(QStringLiteral("/party_credit"), ArgumentRule::Required,
                               [](const ScreenArguments &args) { return new PartyCreditPage(args); });
    // Nothing in the app opens it: it is reached by its name only.
    table.add(QStringLiteral("/onlineorder_list"), [] { return new OnlineOrderList; });
    // The rows without a type ignore whatever argument comes along, so passing one is no error.
    table.add(QStringLiteral("/expense"), [] { return new ExpensePage; });
    // The id of the expense to edit; none records a new one.
    table.add<QString>(QStringLiteral("/create_expense"), ArgumentRule::MayBeAbsent,
                       [](std::optional<QString> id) { return new CreateExpensePage(std::move(id)); });
    table.add(QStringLiteral("/reports_page"), [] { return new ReportsPage; });
    // Required, so a push without a tableArg throws before a ReportTable is constructed.
    table.add<tableArg>(QStringLiteral("/table_page"), ArgumentRule::Required,
                        [](const tableArg &argument) { return new ReportTable(argument); });
    // Screens add their rows here as they are written.
    return table;
}
