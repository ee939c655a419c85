#include "screendriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "awaittask.h"
#include "core/net/apiv1service.h"
#include "core/net/httpclient.h"
#include "core/net/persistcookiejar.h"
#include "core/orders/billing.h"
#include "core/session/authservice.h"
#include "core/session/credentialstore.h"
#include "core/support/settingsstore.h"

namespace ScreenDriver {

void type(QWidget *field, const QString &text)
{
    auto *edit = field->findChild<QLineEdit *>(QStringLiteral("field"));
    QVERIFY2(edit, "a text field has a line edit named \"field\"");
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

void click(QAbstractButton *button)
{
    QVERIFY2(button, "the button exists");
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

void wedgeScan(const QString &code, const std::function<void()> &betweenKeys)
{
    const auto target = [] {
        QWidget *focus = QApplication::focusWidget();
        return focus ? focus : QApplication::activeWindow();
    };
    for (const QChar c : code) {
        if (betweenKeys)
            betweenKeys();
        QTest::keyClick(target(), c.toLatin1());
    }
    if (betweenKeys)
        betweenKeys();
    QTest::keyClick(target(), Qt::Key_Return);
}

QStringList jarCookieNames()
{
    const auto jar = awaitTask(ApiV1Service::getCookieJar());
    QStringList names;
    for (const auto &cookie : jar->loadForRequest(HttpClient::instance().serviceRootUrl()))
        names.append(QString::fromUtf8(cookie.name()));
    names.sort();
    return names;
}

void resetLocalState()
{
    awaitTask(AuthService().clearCookies());
    HttpClient::instance().clearInterceptors();
    openSettingsStore()->clear();
    setCredentialStore(std::make_unique<InMemoryCredentialStore>());
    Billing::instance().removeAll();
}

} // namespace ScreenDriver
