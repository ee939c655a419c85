#include "app/routes.h"

RouteTable appRouteTable()
{
    RouteTable table;
    // Screens add their rows here as they are written, e.g.
    // table.add<BillingPageArgs>(QStringLiteral("/create_sale"), ArgumentRule::Required,
    //                            [](const BillingPageArgs &args) { return new CreateSale(args); });
    return table;
}
