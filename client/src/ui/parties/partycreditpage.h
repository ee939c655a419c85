#pragma once

#include <chrono>
#include <optional>

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/models/order.h"
#include "core/models/party.h"
#include "core/models/user.h"
#include "core/session/pinservice.h"
#include "ui/app/screenarguments.h"

class AmountSheet;
class LedgerEntryModel;
class LoadingPages;
class PartyMenuDialog;
class PressListView;
class QLabel;
class QLayout;
class QToolButton;
class SpecificPartyCubit;

// "/party_credit": one party's credit ledger, newest entry at the bottom, its
// balance under it, "Received" and "Given" to record amounts, and a WhatsApp
// payment reminder while a balance is due. A customer's ledger (tab index 0)
// is the sales side, any other a supplier's.
class PartyCreditPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kReminderDelay{3000};

    explicit PartyCreditPage(ScreenArguments args, QWidget *parent = nullptr);
    ~PartyCreditPage() override;

    const ScreenArguments &args() const { return m_args; }
    SpecificPartyCubit *cubit() const { return m_specificpartyCubit; }
    LedgerEntryModel *model() const { return m_model; }
    PressListView *view() const { return m_view; }
    QToolButton *reminderButton() const { return m_reminder; }
    const std::optional<User> &user() const { return m_user; }

    // Tests wait less than a person would.
    static void setReminderDelay(std::chrono::milliseconds delay);

private:
    bool isSupplier() const { return m_args.tabIndex != 0; }
    // The page's sections, top to bottom.
    QWidget *buildAppBar();
    QWidget *buildTitle();
    QWidget *buildEntries();
    QWidget *buildBottomBar();
    QLayout *buildAmountButtons(QWidget *bottom);
    void fetchdata();
    void onState();
    // The balance of the shown ledger, none while there is none to show.
    std::optional<double> balance() const;
    void modelOpen(const QString &mode);
    QCoro::Task<bool> addEntry(QString mode, double amount);
    void onEntryHeld(int row);
    void openEditModal(const QString &entryId, const QString &total);
    QCoro::Task<> onEntryMenuRow(QPointer<PartyMenuDialog> menu, QString entryId, QString total, QString row);
    void modelOpenUpdate(const QString &entryId, const QString &total);
    QCoro::Task<bool> changeAmount(QString entryId, double amount);
    // Schedules the reminder of one tap; it reads the ledger as it stands when it runs.
    void _launchUrl();
    void sendReminder();
    QCoro::Task<> fetchUser();

    const ScreenArguments m_args;
    SpecificPartyCubit *m_specificpartyCubit;
    Party m_specificPartyInput;
    std::optional<User> m_user;
    PinService m_pinService;
    bool m_menuBusy = false;

    QToolButton *m_reminder = nullptr;
    LoadingPages *m_body = nullptr;
    PressListView *m_view = nullptr;
    LedgerEntryModel *m_model = nullptr;
    QLabel *m_balanceLabel = nullptr;
    QLabel *m_balanceAmount = nullptr;
};
