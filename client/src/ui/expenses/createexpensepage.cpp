/*
 * Builds the expense form and runs its two exchanges with the service: loading the expense to edit
 * and saving what was typed. Loading fills m_formInput and copies it into the fields; saving goes
 * the other way, the fields writing to m_formInput before it is handed to the cubit. m_load
 * decides whether the form can be edited and m_saving blocks a second save. The cubit's answer
 * comes back through render, which closes the page or lets the user try again.
 */
#include "ui/expenses/createexpensepage.h"

#include <exception>

#include <QDateTime>
#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/expenses/expensecubit.h"
#include "core/expenses/expenseservice.h"
#include "core/models/modelreaderror.h"
#include "core/net/apierror.h"
#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "ui/app/navigator.h"
#include "ui/controls/appbar.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/customdropdownfield.h"
#include "ui/controls/customtextfield.h"
#include "ui/controls/formfield.h"
#include "ui/controls/pagelayout.h"
#include "ui/controls/plainlabel.h"

namespace {

// The modes offered for a new expense; buildModeField adds a recorded one that is not among them.
const QStringList kModes{QStringLiteral("Cash"), QStringLiteral("Bank Transfer")};
// Counts characters, not digits: a decimal point uses one of the ten.
constexpr int kAmountLength = 10;

GlobalServices &services()
{
    return locator().globalServices();
}

ExpenseFormInput readExpense(const ApiResponse &reply, const QString &id)
{
    // A reply without the expense is refused here rather than shown as an empty form that could be
    // saved.
    if (!reply.data.is_object() || !reply.data.contains("expense"))
        throw ModelReadError(QStringLiteral("expense"), QStringLiteral("missing"));
    ExpenseFormInput input = ExpenseFormInput::fromMap(reply.data.at("expense"));
    // Saving another expense's values under this id would overwrite it.
    if (input.id != id)
        throw ModelReadError(QStringLiteral("expense._id"), QStringLiteral("not the expense asked for"));
    return input;
}

} // namespace

CreateExpensePage::CreateExpensePage(std::optional<QString> id, QWidget *parent)
    : QWidget(parent)
    , m_id(std::move(id))
    , m_expenseCubit(new ExpenseCubit(this))
{
    setObjectName(QStringLiteral("createExpensePage"));
    setAutoFillBackground(true);

    auto *bar = new AppBar(QStringLiteral("Create Expense"), this);
    bar->setBackButtonVisible(true);

    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("expenseForm"));
    auto *column = new QVBoxLayout(m_form);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(16);

    // The field callbacks capture this and write straight into m_formInput, so the fields must not
    // outlive the page.
    m_header = new CustomTextField(
        CustomTextField::Options{.label = QStringLiteral("Header"),
                                 .value = m_formInput.header,
                                 .onSaved = [this](const QString &text) { m_formInput.header = text; }},
        m_form);
    m_header->setObjectName(QStringLiteral("headerField"));
    column->addWidget(m_header);

    // The length limit acts while typing, so an eleventh character is refused; whether the text is
    // a usable amount is left to amountError, which runs at saving.
    m_amount = new CustomTextField(
        CustomTextField::Options{.label = QStringLiteral("Amount"),
                                 .value = m_formInput.amount,
                                 .keyboardType = KeyboardType::phone,
                                 .inputFormatters = {InputFormatter::lengthLimit(kAmountLength)},
                                 .onSaved =
                                     [this](const QString &text) {
                                         // Runs before validation, so an amount that is then
                                         // refused is stored here too. For a new expense the date
                                         // is taken afresh at each attempt, and the one that
                                         // passes counts.
                                         m_formInput.amount = text;
                                         // An edit keeps the expense's date; a new one is dated now.
                                         if (!m_formInput.id)
                                             m_formInput.date = QDateTime::currentDateTime();
                                     },
                                 .validator = [](const QString &text) { return ExpenseFormInput::amountError(text); }},
        m_form);
    m_amount->setObjectName(QStringLiteral("amountField"));
    column->addWidget(m_amount);

    // The validator returns no error for any text, so the description may stay empty.
    m_description = new CustomTextField(
        CustomTextField::Options{.label = QStringLiteral("Description"),
                                 .hintText = QStringLiteral("Optional"),
                                 .value = m_formInput.description,
                                 .onSaved = [this](const QString &text) { m_formInput.description = text; },
                                 .validator = [](const QString &) { return std::optional<QString>(); }},
        m_form);
    m_description->setObjectName(QStringLiteral("descriptionField"));
    column->addWidget(m_description);

    // A layout of its own keeps the drop-down's place in the column, since buildModeField replaces
    // the widget whenever an expense is loaded.
    m_modeSlot = new QVBoxLayout;
    m_modeSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_modeSlot);
    buildModeField();

    m_loadProblem = plainLabel(QStringLiteral("The expense could not be loaded."), m_form);
    m_loadProblem->setObjectName(QStringLiteral("loadProblemText"));
    m_loadProblem->setStyleSheet(QStringLiteral("color: #B00020; font-size: 15px;"));
    m_retry = new QPushButton(QStringLiteral("Try again"), m_form);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    // The retry runs the same load again, which hides this button and the message while it waits.
    connect(m_retry, &QPushButton::clicked, this,
            [this] { fireAndForget(fetchExpenseData(), QStringLiteral("Loading the expense")); });
    column->addWidget(m_loadProblem);
    column->addWidget(m_retry, 0, Qt::AlignLeft);

    column->addStretch(1);
    // No margin of its own: it lines up with the fields above it.
    m_save = new CustomButton(
        QStringLiteral("Save"), [this] { save(); }, CustomButton::Options{.margin = 0}, m_form);
    m_save->setObjectName(QStringLiteral("saveButton"));
    column->addWidget(m_save, 0, Qt::AlignLeft);

    setBarOverScrolledBody(this, bar, m_form, QStringLiteral("expenseFormScroll"));

    // From here on the order matters: showLoad touches the fields, the save button and the retry
    // widgets, so all of them must exist, and the load may run up to its first wait inside this
    // constructor.
    connect(m_expenseCubit, &ExpenseCubit::changed, this, &CreateExpensePage::render);
    showLoad(m_id ? Load::Loading : Load::None);
    fireAndForget(fetchExpenseData(), QStringLiteral("Loading the expense"));
}

CreateExpensePage::~CreateExpensePage()
{
    // Closed before the page's members go, while the cubit, a child of the page, is still alive.
    m_expenseCubit->close();
}

// Loads the expense to edit and moves m_load from Loading to Done or Failed. For a new expense it
// returns at once and m_load stays None.
QCoro::Task<> CreateExpensePage::fetchExpenseData()
{
    if (!m_id)
        co_return;
    showLoad(Load::Loading);
    // The page can be closed while the reply is awaited. The guard turns null then, and the id is
    // copied so that the check on the reply does not read a member of a deleted page.
    QPointer guard(this);
    const QString id = *m_id;
    // Stays empty on either kind of failure, so both handlers just log and the outcome is decided
    // once below.
    std::optional<ExpenseFormInput> loaded;
    try {
        const ExpenseService service;
        loaded = readExpense(co_await service.getExpenseById(id), id);
    } catch (const ApiError &error) {
        // The HTTP client has shown the service's message, if it sent one.
        qInfo().noquote() << "expenses: the expense to edit was not loaded:" << error.what();
    } catch (const std::exception &error) {
        qWarning().noquote() << "expenses: the expense to edit could not be read:" << error.what();
    }
    // Must come before any member is touched after the wait.
    if (!guard)
        co_return;
    if (!loaded) {
        // Saving now would record a second expense: the form waits for another try instead.
        showLoad(Load::Failed);
        co_return;
    }
    m_formInput = std::move(*loaded);
    // m_load is still Loading here, so the rebuilt drop-down starts disabled; showLoad then
    // enables it with the other fields. The values are in place before the user can type.
    showFormInput();
    showLoad(Load::Done);
}

// Copies m_formInput into the fields, a missing value as empty text. The drop-down is rebuilt
// instead, because its list of items can depend on the loaded mode.
void CreateExpensePage::showFormInput()
{
    m_header->setValue(m_formInput.header.value_or(QString()));
    m_amount->setValue(m_formInput.amount.value_or(QString()));
    m_description->setValue(m_formInput.description.value_or(QString()));
    buildModeField();
}

void CreateExpensePage::buildModeField()
{
    // Deleted at once rather than later, so that the slot does not hold two drop-downs. For that
    // reason this must not be called from the drop-down's own callback.
    if (m_mode)
        delete m_mode;
    // A mode recorded elsewhere is offered as it stands, so that saving keeps it.
    QStringList items = kModes;
    const std::optional<QString> &mode = m_formInput.modeOfPayment;
    // A loaded mode of Cheque gives the items Cash, Bank Transfer, Cheque; an absent or empty mode
    // adds nothing.
    if (mode && !mode->isEmpty() && !items.contains(*mode))
        items.append(*mode);
    m_mode = new CustomDropDownField(
        CustomDropDownField::Options{.items = items,
                                     .hint = QStringLiteral("Mode of Payment"),
                                     .value = mode,
                                     .onChanged = [this](const QString &pick) { m_formInput.modeOfPayment = pick; }},
        m_form);
    m_mode->setObjectName(QStringLiteral("modeField"));
    // A rebuilt field knows nothing of the current load state, so it is applied here again.
    m_mode->setEnabled(m_load != Load::Loading && m_load != Load::Failed);
    m_modeSlot->addWidget(m_mode);
}

// The one place that changes m_load, so that the fields, the save button and the retry widgets
// agree with it. Editing is open for None, a new expense, and for Done, a loaded one.
void CreateExpensePage::showLoad(Load load)
{
    m_load = load;
    const bool editable = load == Load::None || load == Load::Done;
    m_header->setDisabled(!editable);
    m_amount->setDisabled(!editable);
    m_description->setDisabled(!editable);
    if (m_mode)
        m_mode->setEnabled(editable);
    m_save->setEnabled(editable);
    m_loadProblem->setVisible(load == Load::Failed);
    m_retry->setVisible(load == Load::Failed);
}

void CreateExpensePage::save()
{
    // One save at a time, and none before the expense to edit has loaded.
    if (m_saving || (m_load != Load::None && m_load != Load::Done))
        return;
    // The values are stored first and then checked, so after a refusal m_formInput already holds
    // what the fields show.
    FormField::saveAll(m_form);
    if (!FormField::validateAll(m_form))
        return;
    // Set before the call, so that a result reported while the call is still running is not
    // overwritten. render clears it on success and on error.
    m_saving = true;
    fireAndForget(m_expenseCubit->createExpense(m_formInput), QStringLiteral("Saving the expense"));
}

// Acts on the two outcomes of a save; any other state of the cubit leaves the page and m_saving as
// they are.
void CreateExpensePage::render()
{
    const ExpenseState &state = m_expenseCubit->state();
    if (std::holds_alternative<ExpenseCreated>(state)) {
        m_saving = false;
        Navigator *navigator = Navigator::of(services());
        // The answer may come when another page lies on top, and pop would then close that one.
        // The true tells the opener that the expense was stored.
        if (navigator && navigator->topPage() == this)
            navigator->pop(true);
        return;
    }
    if (const auto *error = std::get_if<ExpenseError>(&state)) {
        m_saving = false;
        // An error marked as reported has had its message shown, so it is not repeated. The form
        // stays open with its text.
        if (!error->reported)
            services().errorSnackBar(error->message);
    }
}
