#include <cstdio>

#include <QApplication>

#include "app/myapp.h"
#include "services/locator.h"
#include "support/appconfig.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KorvanPOS"));
    QApplication::setOrganizationName(QStringLiteral("KorvanPOS"));
    QApplication::setApplicationVersion(QStringLiteral(POS_APP_VERSION));

    QString error;
    const auto config = AppConfig::load(QCoreApplication::arguments(), &error);
    if (!config) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    AppConfig::setCurrent(*config);

    locator().globalServices();
    // The app-wide Billing notifier and the KOT container are created here,
    // before the window, so that every screen finds them.

    MyApp window;
    window.show();
    return app.exec();
}
