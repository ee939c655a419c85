#include <cstdio>

#include <QApplication>

#include "core/heldorders/billing.h"
#include "core/kot/kotcubit.h"
#include "core/support/appconfig.h"
#include "core/support/locator.h"
#include "ui/app/myapp.h"
#include "ui/app/routeopener.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KorvanPOS"));
    QApplication::setOrganizationName(QStringLiteral("KorvanPOS"));
    QApplication::setApplicationVersion(QStringLiteral(POS_APP_VERSION));

    QString error;
    // A route to open must be one the application opens by name.
    const auto config = AppConfig::load(QCoreApplication::arguments(), &error, &RouteOpener::refusal);
    if (!config) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    AppConfig::setCurrent(*config);

    locator().globalServices();
    // The app-wide held-bill model and KOT container live above every screen.
    Billing::instance();
    KotCubit::instance();

    MyApp window;
    window.show();
    return app.exec();
}
