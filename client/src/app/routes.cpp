/*
 * Maps route names to functions that build the page for each, and hands the table over by value,
 * so its receiver can add rows before giving it to the window, as the memory bench does. A row
 * with a type parameter has its page built from an argument of that type, and its rule says
 * whether that argument may be left out.
 */
#include "app/routes.h"

#include <optional>

#include "app/billingpageargs.h"
#include "app/productlistpageargs.h"
#include "models/user.h"
#include "models/ordertype.h"
#include "pages/aboutoptionpage.h"
#include "pages/billinglistscreen.h"
#include "pages/changepassword.h"
#include "pages/createsale.h"
#include "pages/defaultpreferences.h"
#include "pages/setpinpage.h"
#include "pages/homepage.h"
#include "pages/searchproductlistscreen.h"
#include "pages/signinpage.h"
#include "pages/switchaccountpage.h"

RouteTable appRouteTable()
{
    RouteTable table;
    // Names are matched as written here: some start with a slash and some do not, so a caller must
    // push the same spelling.
    table.add(QStringLiteral("/sign-in"), [] { return new SignInPage; });
    table.add(QStringLiteral("/home"), [] { return new HomePage; });
    table.add(QStringLiteral("Switch_Account"), [] { return new SwitchAccountPage; });
    table.add(QStringLiteral("about"), [] { return new AboutOptionPage; });
    table.add(QStringLiteral("default-preferences"), [] { return new DefaultPreferences; });
    // Opens without a user too: the page then gets an empty optional.
    table.add<User>(QStringLiteral("changepassword"), ArgumentRule::MayBeAbsent,
                    [](std::optional<User> user) { return new ChangePassword(std::move(user)); });
    // true = change mode, which also offers removing the lock.
    table.add<bool>(QStringLiteral("set-pin"), ArgumentRule::Required, [](const bool &change) { return new SetPinPage(change); });
    table.add<ProductListPageArgs>(QStringLiteral("/search-product-list-screen"), ArgumentRule::Required,
                                   [](const ProductListPageArgs &args) { return new SearchProductListScreen(args); });
    table.add<BillingPageArgs>(QStringLiteral("/create_sale"), ArgumentRule::Required,
                               [](const BillingPageArgs &args) { return new CreateSale(args); });
    // The argument is the bare OrderType, not a struct around it.
    table.add<OrderType>(QStringLiteral("/billing-list"), ArgumentRule::Required,
                         [](const OrderType &type) { return new BillingListScreen(type); });
    // Screens add their rows here as they are written.
    return table;
}
