/*
 * Checks a new password locally, sends it to the service and closes the page after the answer. The
 * button starts change() as a detached coroutine, so the page may be gone when the answer comes.
 * Everything needed after the await is therefore copied beforehand, and a QPointer guards each
 * later use of the members. m_busy spans the request and stops a second one from starting.
 */
#include "ui/session/changepassword.h"

#include <exception>

#include <QDebug>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/session/savedaccounts.h"
#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "ui/app/navigator.h"
#include "ui/controls/appbar.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/customtextfield.h"

namespace {

// Compared with the number of code points: four emoji are 8 UTF-16 units in a QString but only 4
// characters, and are refused.
constexpr int kMinimumLength = 8;

// Builds a field that hides its text; the object name tells the three password fields apart.
CustomTextField *passwordField(const QString &label, const QString &name, QWidget *parent)
{
    CustomTextField::Options options;
    options.label = label;
    options.obscureText = true;
    auto *field = new CustomTextField(std::move(options), parent);
    field->setObjectName(name);
    return field;
}

} // namespace

ChangePassword::ChangePassword(std::optional<User> user, QWidget *parent)
    : QWidget(parent)
    , m_user(std::move(user))
{
    setObjectName(QStringLiteral("changePassword"));
    setAutoFillBackground(true);

    auto *appBar = new AppBar(QStringLiteral("Change Password"), this);
    appBar->setBackButtonVisible(true);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(16);
    // The stretch comes before the fields, so in a tall window the form sits at the bottom.
    column->addStretch(1);

    CustomTextField::Options email;
    email.label = QStringLiteral("Email");
    // With a known user the address is shown for information and locked. change() takes the
    // address from m_user and does not read this field.
    if (m_user) {
        email.value = m_user->email.value_or(QString());
        email.readOnly = true;
    }
    auto *emailField = new CustomTextField(std::move(email), content);
    emailField->setObjectName(QStringLiteral("emailField"));
    column->addWidget(emailField);

    m_current = passwordField(QStringLiteral("Current Password"), QStringLiteral("currentPasswordField"), content);
    m_new = passwordField(QStringLiteral("New Password"), QStringLiteral("newPasswordField"), content);
    m_repeated = passwordField(QStringLiteral("Confirm New Password"), QStringLiteral("confirmPasswordField"), content);
    column->addWidget(m_current);
    column->addWidget(m_new);
    column->addWidget(m_repeated);

    m_changeButton = new CustomButton(
        QStringLiteral("Change"), [this] { fireAndForget(change(), QStringLiteral("Password change")); }, content);
    m_changeButton->setObjectName(QStringLiteral("changeButton"));
    column->addWidget(m_changeButton, 0, Qt::AlignLeft);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("changePasswordScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // A window too short for the form shows its end: the fields and "Change".
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll,
            [bar = scroll->verticalScrollBar()](int, int maximum) { bar->setValue(maximum); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(appBar);
    layout->addWidget(scroll, 1);
}

// Local refusals return before m_busy is set, so the user can correct the fields and press again
// at once.
QCoro::Task<> ChangePassword::change()
{
    if (m_busy)
        co_return;
    GlobalServices &services = locator().globalServices();
    // Copied once, before the await: the password checked, the one sent and the one kept for the
    // saved account are then the same, whatever happens to the fields meanwhile.
    const QString current = m_current->text();
    const QString newPassword = m_new->text();
    const QString repeated = m_repeated->text();
    // Counted in characters, as the service counts them: a character beyond
    // the first 65,536 is two UTF-16 units of a QString.
    if (newPassword.toUcs4().size() < kMinimumLength) {
        services.errorSnackBar(QStringLiteral("Password should have minimum 8 character"));
        co_return;
    }
    if (newPassword != repeated) {
        services.errorSnackBar(QStringLiteral("Password not matched"));
        co_return;
    }

    m_busy = true;
    m_changeButton->setLoading(true);
    // A copy, since m_user goes away with the page while the address is still needed after the
    // await.
    const std::optional<QString> email = m_user ? m_user->email : std::nullopt;
    // Turns null when the page is destroyed during the request; `this` must not be touched after
    // the await without asking it.
    QPointer guard(this);
    bool succeeded = false;
    try {
        succeeded = co_await m_authService.PasswordChangeRequest(current, newPassword, repeated);
    } catch (const std::exception &error) {
        // The HTTP client has shown the service's message; the form stays as typed.
        qWarning().noquote() << "Password change failed:" << error.what();
        // The button is released only if the page still exists; its fields are not cleared, so
        // another try needs no retyping.
        if (guard) {
            m_busy = false;
            m_changeButton->setLoading(false);
        }
        co_return;
    }

    // A saved account keeps working for account switching with the new
    // password. The credential store may answer long after this screen has
    // closed, so the update runs on its own and holds nothing of the screen.
    if (succeeded && email && !email->isEmpty())
        fireAndForget(SavedAccounts::updatePassword(*email, newPassword),
                      QStringLiteral("Keeping the new password of the saved account"));

    // Told through the global services, so the user sees the result even after leaving the page.
    if (succeeded)
        services.successSnackBar(QStringLiteral("Password Changed sucessfully"));
    else
        services.errorSnackBar(QStringLiteral("something went wrong"));
    if (!guard)
        co_return;
    // From here on members are used, which the guard above allows.
    m_success = succeeded;
    m_busy = false;
    m_changeButton->setLoading(false);
    // Reached for a true and for a false answer alike; a thrown error has returned earlier and
    // leaves the page open.
    closePage();
}

// Pops only while this page is on top. If another page has been opened above it, pop() would close
// that one instead.
void ChangePassword::closePage()
{
    auto *navigator = Navigator::of(locator().globalServices());
    if (navigator && navigator->topPage() == this)
        navigator->pop();
}
