/*
 * Shows a form for a party's name, phone number and address and stores it through the page's own
 * PartyCubit. A press of the button runs save(), which has the fields write into m_partyInput,
 * validates them, locks the form and awaits the cubit's create or update call. Success is not
 * handled in save(): the cubit's changed signal leads to onState(), which reports it and pops the
 * page with true. The page can be gone before save() resumes, so that coroutine checks before it
 * touches a member again.
 */
#include "ui/parties/createpartypage.h"

#include <exception>

#include <QDebug>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "core/net/apiv1service.h"
#include "core/parties/partycubit.h"
#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "ui/app/navigator.h"
#include "ui/controls/appbar.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/customtextfield.h"
#include "ui/controls/pagelayout.h"

namespace {

GlobalServices &services()
{
    return locator().globalServices();
}

CustomTextField *field(CustomTextField::Options options, const QString &name, QWidget *parent)
{
    auto *made = new CustomTextField(std::move(options), parent);
    made->setObjectName(name);
    return made;
}

} // namespace

// Returns the message for the field, or nullopt when the name passes. "Al" fails on its length and
// three spaces fail on the trim, while "A" followed by two spaces passes.
std::optional<QString> CreatePartyPage::nameProblem(const QString &name)
{
    // Spaces count as characters, but spaces alone are no name.
    if (name.size() < kMinimumNameLength || name.trimmed().isEmpty())
        return QStringLiteral("Minimum 3 character");
    return std::nullopt;
}

std::optional<QString> CreatePartyPage::phoneProblem(const QString &phone)
{
    // A party may have no phone number; one that is given can be dialled and messaged.
    if (phone.isEmpty())
        return std::nullopt;
    // Nine digits stop here. Ten characters with a letter among them, or eleven digits, get past
    // this test and fail the pattern below, which gives the other message.
    if (phone.size() < kPhoneLength)
        return QStringLiteral("Minimum 10-digit");
    static const QRegularExpression digits(QStringLiteral("^[0-9]{10}$"));
    if (!digits.match(phone).hasMatch())
        return QStringLiteral("Phone number must be 10 digits");
    return std::nullopt;
}

CreatePartyPage::CreatePartyPage(CreatePartyArguments args, QWidget *parent)
    : QWidget(parent)
    , m_args(std::move(args))
    , m_partyCubit(new PartyCubit(this))
{
    setObjectName(QStringLiteral("createPartyPage"));
    setAutoFillBackground(true);
    // No field edits the id or the type, so they are copied once here; save() later chooses
    // between create and update by this id.
    m_partyInput.id = m_args.id;
    m_partyInput.type = m_args.type;

    auto *appBar = new AppBar(QStringLiteral("Create ") + m_args.type + QStringLiteral(" part"), this);
    appBar->setBackButtonVisible(true);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(16);

    // Each field shows the argument's text once; what the user types stays, also after a failed save.
    m_name = field({.label = QStringLiteral("Name"),
                    .initialValue = m_args.name,
                    .keyboardType = KeyboardType::name,
                    .onSaved = [this](const QString &text) { m_partyInput.name = text; },
                    .validator = &CreatePartyPage::nameProblem},
                   QStringLiteral("nameField"), content);
    m_phone = field({.label = QStringLiteral("Phone Number"),
                     .initialValue = m_args.phoneNumber,
                     .keyboardType = KeyboardType::phone,
                     .inputFormatters = {InputFormatter::digitsOnly(), InputFormatter::lengthLimit(kPhoneLength)},
                     .onSaved = [this](const QString &text) { m_partyInput.phoneNumber = text; },
                     .validator = &CreatePartyPage::phoneProblem},
                    QStringLiteral("phoneField"), content);
    m_address = field({.label = QStringLiteral("Address"),
                       .hintText = QStringLiteral("Optional"),
                       .initialValue = m_args.address,
                       .onSaved = [this](const QString &text) { m_partyInput.address = text; }},
                      QStringLiteral("addressField"), content);
    column->addWidget(m_name);
    column->addWidget(m_phone);
    column->addWidget(m_address);
    column->addStretch(1);

    m_save = new CustomButton(
        QStringLiteral("Save"), [this] { fireAndForget(save(), QStringLiteral("Saving the party")); }, content);
    m_save->setObjectName(QStringLiteral("saveButton"));
    column->addWidget(m_save, 0, Qt::AlignLeft);

    setBarOverScrolledBody(this, appBar, content);

    connect(m_partyCubit, &PartyCubit::changed, this, &CreatePartyPage::onState);
}

CreatePartyPage::~CreatePartyPage()
{
    // The cubit is a child of the page and is deleted only by the base class destructor, after
    // this body; it is closed here while the page's own members still exist.
    m_partyCubit->close();
}

QCoro::Task<> CreatePartyPage::save()
{
    // The flag is set before the first co_await, so a second press during a running save ends here
    // and cannot store the party twice.
    if (m_saving)
        co_return;
    // Every field writes its text first, then every field is checked, so each shows its message.
    FormField::saveAll(this);
    if (!FormField::validateAll(this))
        co_return;

    setBusy(true);
    QPointer guard(this);
    QPointer<PartyCubit> cubit = m_partyCubit;
    // The copy is taken after saveAll() has filled m_partyInput. It lives in the coroutine, so the
    // request's input outlasts the page if that is destroyed during the await.
    const PartyInput input = m_partyInput;
    try {
        // A missing id and an empty one both count as a new party.
        if (input.id.value_or(QString()).isEmpty())
            co_await cubit->createParty(input);
        else
            co_await cubit->updateParty(input);
    } catch (const MissingIdError &error) {
        // Nothing was sent; the form keeps what was typed.
        qWarning().noquote() << "Saving the party failed:" << error.what();
        // Goes through the global services and no member, so it works even when the page has gone
        // by now.
        services().errorSnackBar(error.text());
    } catch (const std::exception &error) {
        // The HTTP client has shown why; the form keeps what was typed.
        qWarning().noquote() << "Saving the party failed:" << error.what();
    }
    if (guard)
        setBusy(false);
}

void CreatePartyPage::setBusy(bool busy)
{
    m_saving = busy;
    m_save->setLoading(busy);
    m_name->setDisabled(busy);
    m_phone->setDisabled(busy);
    m_address->setDisabled(busy);
}

void CreatePartyPage::onState()
{
    // Runs on each change of the cubit's state; states other than success leave the page as it is.
    if (!std::holds_alternative<PartySuccess>(m_partyCubit->state()))
        return;
    services().successSnackBar(QStringLiteral("Party created"));
    auto *navigator = Navigator::of(services());
    // pop() acts on the navigator's top page, so without this test a success that arrives while
    // another page covers this one would close the wrong page.
    if (navigator && navigator->topPage() == this)
        navigator->pop(true);
}
