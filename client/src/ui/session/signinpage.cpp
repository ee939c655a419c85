/*
 * Shows the sign-in form beside a picture and drives it from the state of an AuthCubit. login()
 * saves the fields into email and password, validates them and starts the request; the cubit then
 * reports through its changed signal, and onStateChanged() shows the progress page, the emptied
 * form or the home page. The form and the progress indicator are two pages of one stack, and
 * several methods reach them by index. buildForm() has to run before anything else uses the
 * fields, since it creates them.
 */
#include "ui/session/signinpage.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/net/httpclient.h"
#include "core/session/authcubit.h"
#include "core/support/asynctask.h"
#include "ui/app/pagenavigation.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/customtextfield.h"
#include "ui/controls/picture.h"
#include "ui/controls/plainlabel.h"
#include "ui/controls/progressindicator.h"
#include "ui/controls/uistyle.h"

namespace {

const QString kImage = QStringLiteral(":/assets/images/image.jpg");

QLabel *textLabel(const QString &text, int pixelSize, bool bold, const QColor &color, QWidget *parent)
{
    auto *label = plainLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

SignInPage::SignInPage(const std::optional<SignInPageArgs> &args, QWidget *parent)
    : QWidget(parent)
    , m_authCubit(new AuthCubit(this))
    , m_formArea(new QWidget(this))
    , m_formStack(new QStackedWidget(m_formArea))
    , m_image(new Picture(kImage, this))
{
    setAutoFillBackground(true);
    m_formArea->setObjectName(QStringLiteral("signInFormArea"));
    m_image->setObjectName(QStringLiteral("signInImage"));

    // The order of adding fixes the indexes: 0 is the form, 1 the progress page. login(),
    // onStateChanged() and resizeEvent() count on it.
    m_formStack->addWidget(buildForm(args));
    auto *progressPage = new QWidget(m_formStack);
    auto *progressLayout = new QVBoxLayout(progressPage);
    auto *progress = new ProgressIndicator(UiStyle::kAccent, progressPage);
    progress->setObjectName(QStringLiteral("signInProgress"));
    progressLayout->addWidget(progress, 0, Qt::AlignCenter);
    m_formStack->addWidget(progressPage);

    auto *areaLayout = new QVBoxLayout(m_formArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->addWidget(m_formStack);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(m_formArea, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_image, 0, Qt::AlignVCenter);
    row->addStretch(1);

    // Connected last, so the slot finds every widget it uses in place.
    connect(m_authCubit, &AuthCubit::changed, this, &SignInPage::onStateChanged);
}

// The cubit is a child object and is deleted only in the base class destructor, so it is closed
// here, while this is still a whole SignInPage.
SignInPage::~SignInPage()
{
    m_authCubit->close();
}

// Builds the form from top to bottom. Two notices are made only when they apply and stay null
// otherwise: one for a service address that is not encrypted, one for an account whose password is
// asked for. Only in the second case does the e-mail field start filled in.
QWidget *SignInPage::buildForm(const std::optional<SignInPageArgs> &args)
{
    auto *form = new QWidget(m_formStack);
    form->setObjectName(QStringLiteral("signInForm"));

    auto *heading = textLabel(QStringLiteral("Log in"), 34, true, Qt::black, form);
    heading->setObjectName(QStringLiteral("signInHeading"));
    auto *subtitle = textLabel(QStringLiteral("Enter your credentials to access your account"), 15, false,
                               QColor(0x75, 0x75, 0x75), form);
    subtitle->setWordWrap(true);

    // Said, not refused: a shop may run its server on its own network on purpose.
    QLabel *inClear = nullptr;
    const HttpClient &client = HttpClient::instance();
    if (client.sendsInClear()) {
        // A user name or password inside the URL is left out, since this text goes to both the log
        // and the screen.
        const QString origin = client.serviceRootUrl().toDisplayString(QUrl::RemoveUserInfo);
        qWarning().noquote() << "The service address" << origin
                             << "is not encrypted: passwords and session cookies cross the network in clear";
        inClear = textLabel(QStringLiteral("The connection to the service (%1) is not encrypted: the password and "
                                           "the shop's data can be read on the network. Ask for an https:// address.")
                                .arg(origin),
                            14, false, QColor(0xB0, 0x00, 0x20), form);
        inClear->setObjectName(QStringLiteral("unencryptedWarning"));
        inClear->setWordWrap(true);
    }

    // Arguments with an empty e-mail count as none: the form then opens blank and without the
    // message.
    const bool askForPassword = args && !args->email.isEmpty();
    QLabel *passwordNeeded = nullptr;
    if (askForPassword) {
        passwordNeeded = textLabel(QStringLiteral("Enter the password for ") + args->email, 15, true,
                                   QColor(0xB0, 0x00, 0x20), form);
        passwordNeeded->setObjectName(QStringLiteral("passwordNeededMessage"));
        passwordNeeded->setWordWrap(true);
    }

    // The callback copies the field's text into email, which login() passes on after saving the
    // form; the password field below works the same way.
    m_emailField = new CustomTextField(
        CustomTextField::Options{.label = QStringLiteral("Email ID"),
                                 .hintText = QStringLiteral("shop@example.com"),
                                 .initialValue = askForPassword ? std::optional(args->email) : std::nullopt,
                                 .keyboardType = KeyboardType::emailAddress,
                                 .onSaved = [this](const QString &text) { email = text; }},
        form);
    m_emailField->setObjectName(QStringLiteral("emailField"));

    auto *passwordCaption = textLabel(QStringLiteral("Password"), 22, false, Qt::black, form);
    auto *forgot = new QPushButton(QStringLiteral("Forgot Password?"), form);
    forgot->setObjectName(QStringLiteral("forgotPasswordLink"));
    forgot->setFlat(true);
    forgot->setAutoDefault(false);
    forgot->setCursor(Qt::PointingHandCursor);
    forgot->setStyleSheet(QStringLiteral("QPushButton { color: #0047FF; border: none; font-size: 15px; }"));
    // A name the route table does not hold: it leads to a new splash screen.
    connect(forgot, &QPushButton::clicked, this, [] { PageNavigation::open(QStringLiteral("/forgotPassword")); });
    auto *passwordRow = new QHBoxLayout;
    passwordRow->addWidget(passwordCaption);
    passwordRow->addStretch(1);
    passwordRow->addWidget(forgot);

    m_passwordField = new CustomTextField(
        CustomTextField::Options{.obscureText = true, .onSaved = [this](const QString &text) { password = text; }},
        form);
    m_passwordField->setObjectName(QStringLiteral("passwordField"));

    m_rememberMe = new QCheckBox(QStringLiteral("Remember me"), form);
    m_rememberMe->setObjectName(QStringLiteral("rememberMe"));
    QFont bold = m_rememberMe->font();
    bold.setBold(true);
    m_rememberMe->setFont(bold);
    // The account is saved on every sign-in; the box only keeps its own mark.
    connect(m_rememberMe, &QCheckBox::toggled, this, [this](bool checked) {
        rememberMe = checked;
        paintRememberMe();
    });
    // toggled has not fired yet, so the unchecked look is painted once by hand.
    paintRememberMe();

    m_login = new CustomButton(
        QStringLiteral("Login"), [this] { login(); }, form);
    m_login->setObjectName(QStringLiteral("loginButton"));

    auto *layout = new QVBoxLayout(form);
    layout->setSpacing(12);
    layout->addWidget(heading);
    layout->addWidget(subtitle);
    if (inClear)
        layout->addWidget(inClear);
    if (passwordNeeded)
        layout->addWidget(passwordNeeded);
    layout->addSpacing(12);
    layout->addWidget(m_emailField);
    layout->addLayout(passwordRow);
    layout->addWidget(m_passwordField);
    layout->addWidget(m_rememberMe);
    layout->addWidget(m_login, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    // Return in the password field signs in; in the e-mail field it moves on to the password.
    m_passwordField->lineEdit()->installEventFilter(this);

    // The action key goes from field to field; the link comes last.
    QWidget::setTabOrder(m_emailField->lineEdit(), m_passwordField->lineEdit());
    QWidget::setTabOrder(m_passwordField->lineEdit(), m_rememberMe);
    QWidget::setTabOrder(m_rememberMe, m_login);
    QWidget::setTabOrder(m_login, forgot);
    // The e-mail is already filled in here, so typing can start at the password.
    if (askForPassword)
        m_passwordField->lineEdit()->setFocus();
    return form;
}

// buildForm() installs this filter on the password line edit only. Whatever is not a plain Return
// or Enter there goes on to the base class.
bool SignInPage::eventFilter(QObject *watched, QEvent *event)
{
    // Taken before the field's own Return, which would move the focus on.
    if (watched == m_passwordField->lineEdit() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the number pad carries KeypadModifier, so that one is masked out. Shift+Return
        // keeps its modifier, fails the test and goes on to the field.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            login();
            // Returning true ends the event here, so the line edit does not see the key.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Both the button and the Return key lead here, so one test of the cubit's state covers the two.
void SignInPage::login()
{
    // One request at a time: presses while it runs are ignored.
    if (std::holds_alternative<AuthLoading>(m_authCubit->state()))
        return;
    QWidget *form = m_formStack->widget(0);
    // Saving comes before validation, so email and password are refreshed even when a failed check
    // stops the request, and signIn() gets the text just saved.
    FormField::saveAll(form);
    if (!FormField::validateAll(form))
        return;
    fireAndForget(m_authCubit->signIn(email, password), QStringLiteral("Sign-in"));
}

// Runs on each change the cubit reports. Any state but AuthLoading first brings the form back; an
// error then also empties it, and a success leaves for the home page. A state that is none of
// these just shows the form.
void SignInPage::onStateChanged()
{
    const AuthState &state = m_authCubit->state();
    if (std::holds_alternative<AuthLoading>(state)) {
        m_formStack->setCurrentIndex(1);
        return;
    }
    m_formStack->setCurrentIndex(0);
    if (std::holds_alternative<AuthError>(state)) {
        // The service's message, if any, came from the error interceptor.
        clearFields();
        return;
    }
    if (std::holds_alternative<SignInSucces>(state))
        PageNavigation::replaceAll(QStringLiteral("/home"));
}

// Empties the members as well as the fields, so the password of a failed attempt does not stay
// behind in them. An e-mail that came with the arguments goes too and has to be typed again.
void SignInPage::clearFields()
{
    m_emailField->lineEdit()->clear();
    m_passwordField->lineEdit()->clear();
    email.clear();
    password.clear();
}

// At 1200 by 800 the image gets 720 by 640 and the form 300 by 640 with a margin of 30 inside. The
// 180 left over goes to the three stretches of the row. If the form's controls need more than 300,
// the form grows and the stretches shrink.
void SignInPage::resizeEvent(QResizeEvent *event)
{
    const QSize window = event->size();
    const int height = window.height() * 8 / 10;
    // A quarter of the width, but never narrower than the form's own controls.
    const int margin = window.width() / 40;
    // Set before the width is worked out, because the form's minimum size hint includes the
    // margins of its layout.
    m_formStack->widget(0)->layout()->setContentsMargins(margin, margin, margin, margin);
    const int formWidth = std::max(window.width() / 4, m_formStack->widget(0)->minimumSizeHint().width());
    m_formArea->setFixedSize(formWidth, height);
    m_image->setFixedSize(window.width() * 6 / 10, height);
    QWidget::resizeEvent(event);
}

// The palette does not follow the check state by itself, so this runs after every toggle and once
// while the form is built. WindowText is black in both states, so the caption does not change with
// the box.
void SignInPage::paintRememberMe()
{
    // Checked: a blue box with a white tick, as the accent colour marks a choice.
    QPalette palette = m_rememberMe->palette();
    const bool checked = m_rememberMe->isChecked();
    palette.setColor(QPalette::Base, checked ? UiStyle::kAccent : QColor(Qt::white));
    palette.setColor(QPalette::Text, checked ? QColor(Qt::white) : QColor(Qt::black));
    palette.setColor(QPalette::WindowText, Qt::black);
    m_rememberMe->setPalette(palette);
}
