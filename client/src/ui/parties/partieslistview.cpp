/*
 * Shows the parties of one tab and turns a tap into the ledger page and a long press into a menu
 * dialog. Both paths first turn away a party without an id, so the later steps can dereference the
 * id unchecked. The steps that wait are coroutines started with fireAndForget; they take the party
 * by value and test a QPointer before they touch the widget again, since it may be gone by then.
 * When a pushed page closes, the lists are asked for again through the cubit.
 */
#include "ui/parties/partieslistview.h"

#include <exception>

#include <QDebug>
#include <QVBoxLayout>

#include "core/net/apiv1service.h"
#include "core/parties/partycubit.h"
#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "core/support/nulltext.h"
#include "ui/app/createpartyarguments.h"
#include "ui/app/navigator.h"
#include "ui/app/screenarguments.h"
#include "ui/controls/pinvalidation.h"
#include "ui/parties/missingid.h"
#include "ui/parties/partylistmodel.h"
#include "ui/parties/partymenudialog.h"
#include "ui/parties/presslistview.h"

namespace {

Navigator *navigator()
{
    return Navigator::of(locator().globalServices());
}

// A text of the party for a form or a title: nothing for none or "null".
QString shownText(const std::optional<QString> &text)
{
    return isNullText(text) ? QString() : *text;
}

} // namespace

PartiesListView::PartiesListView(QList<Party> parties, int tabIndex, PartyCubit *partyCubit, QWidget *parent)
    : QWidget(parent)
    , m_tabIndex(tabIndex)
    , m_partyCubit(partyCubit)
    , m_model(new PartyListModel(this))
    , m_view(new PressListView(this))
{
    m_model->setParties(std::move(parties));
    m_view->setObjectName(QStringLiteral("partiesList"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new PartyRowDelegate(m_view));
    m_view->setFrameShape(QFrame::NoFrame);
    // The view may measure one row and use it for the rest, which holds because PartyRowDelegate
    // gives every row the same fixed height.
    m_view->setUniformItemSizes(true);
    // Without hover events the viewport would not repaint as the mouse moves, and the delegate's
    // grey background for the row under it would lag.
    m_view->viewport()->setAttribute(Qt::WA_Hover);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    connect(m_view, &PressListView::tapped, this, [this](const QModelIndex &index) {
        fireAndForget(openLedger(m_model->partyAt(index.row())), QStringLiteral("Party ledger"));
    });
    connect(m_view, &PressListView::longPressed, this,
            [this](const QModelIndex &index) { showModal(m_model->partyAt(index.row())); });
}

void PartiesListView::setParties(QList<Party> parties)
{
    m_model->setParties(std::move(parties));
}

QString PartiesListView::partyType() const
{
    // Index 0 is the customers' tab and any other index counts as suppliers; the text goes to the
    // party form as its type.
    return m_tabIndex == 0 ? QStringLiteral("customer") : QStringLiteral("supplier");
}

void PartiesListView::reload()
{
    if (m_partyCubit)
        fireAndForget(m_partyCubit->getInitialCreditParties(), QStringLiteral("Loading the parties"));
}

QCoro::Task<> PartiesListView::openLedger(Party party)
{
    // A party the service sent without an id has no ledger to open.
    if (ApiV1Service::lacksId(party.id)) {
        sayMissingId("party");
        co_return;
    }
    Navigator *nav = navigator();
    if (!nav)
        co_return;
    QPointer guard(this);
    ScreenArguments arguments{.id = *party.id,
                              .name = shownText(party.name),
                              .phoneNumber = shownText(party.phoneNumber),
                              .tabIndex = m_tabIndex};
    co_await nav->pushNamed(QStringLiteral("/party_credit"), std::move(arguments));
    if (guard)
        reload();
}

void PartiesListView::showModal(const Party &party)
{
    // Neither an edit nor a delete could name it.
    if (ApiV1Service::lacksId(party.id)) {
        sayMissingId("party");
        return;
    }
    auto *menu = new PartyMenuDialog(
        {{QStringLiteral("editRow"), QStringLiteral("Edit")}, {QStringLiteral("deleteRow"), QStringLiteral("Delete")}},
        this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself on closing, which can happen while the PIN is being asked, so the
    // handler gets a guarded pointer. The party is captured by value because the reference points
    // into the model's list, which setParties replaces.
    QPointer<PartyMenuDialog> guarded(menu);
    connect(menu, &PartyMenuDialog::rowTapped, this, [this, guarded, party](const QString &row) {
        fireAndForget(onMenuRow(guarded, party, row), QStringLiteral("Party menu"));
    });
    menu->open();
}

QCoro::Task<> PartiesListView::onMenuRow(QPointer<PartyMenuDialog> menu, Party party, QString row)
{
    // A second tap during the PIN question is dropped, so one menu cannot start two actions.
    if (m_menuBusy)
        co_return;
    m_menuBusy = true;
    QPointer guard(this);
    const bool allowed = co_await runPinGuard(m_pinService, this);
    if (!guard)
        co_return;
    // Cleared only after the guard test, as the flag is a member of the widget, and before the
    // refusal test, so that a menu left open can be tapped again.
    m_menuBusy = false;
    // A refusal leaves the menu as it is.
    if (!allowed || !menu)
        co_return;
    menu->accept();

    if (row == QLatin1String("deleteRow")) {
        if (!m_partyCubit)
            co_return;
        // No question first: the PIN, when set, was the confirmation.
        QPointer<PartyCubit> cubit = m_partyCubit;
        try {
            co_await cubit->deleteParty(party);
        } catch (const std::exception &error) {
            // The HTTP client has shown why; the lists stay as they were.
            qWarning().noquote() << "Deleting the party failed:" << error.what();
        }
        co_return;
    }

    // Any row other than "deleteRow" ends up here and opens the form filled with the party's
    // present values.
    Navigator *nav = navigator();
    if (!nav)
        co_return;
    CreatePartyArguments arguments{.id = *party.id,
                                   .name = shownText(party.name),
                                   .phoneNumber = shownText(party.phoneNumber),
                                   .address = shownText(party.address),
                                   .type = partyType()};
    co_await nav->pushNamed(QStringLiteral("/create_party"), std::move(arguments));
    if (guard)
        reload();
}
