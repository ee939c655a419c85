#pragma once

#include <memory>

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/checkout/checkoutsubmit.h"
#include "core/models/order.h"
#include "core/models/party.h"
#include "core/models/user.h"
#include "ui/app/checkoutpageargs.h"
#include "ui/checkout/checkoutvisibility.h"

class AppBar;
class CheckoutCubit;
class CustomButton;
class ShareDialog;
class PartyField;
class PaymentRowsEditor;
class QAbstractButton;
class QLabel;
class QStackedWidget;
class TextController;
struct ShareDocument;

// "Checkout": the order's totals, who it is billed to, its party and payment
// rows, and the buttons that store it (Save, or Submit for an estimate being
// converted) or share it. The order is the caller's own and is edited in
// place: receiver texts, party, payment list.
class CheckoutPage : public QWidget
{
    Q_OBJECT

public:
    explicit CheckoutPage(CheckoutPageArgs args, QWidget *parent = nullptr);
    ~CheckoutPage() override;

    std::shared_ptr<Order> order() const { return m_order; }
    OrderType orderType() const { return m_args.orderType; }
    CheckoutCubit *cubit() const { return m_cubit.get(); }
    const User &user() const { return m_user; }
    // The share preference is read just after the page opens.
    bool preferencesRead() const { return !m_prefsLoading; }
    QString ntpStamp() const { return m_ntpStamp; }
    // Printed on the A4 invoice only; the order does not carry it.
    QString dlNumber() const;
    const CheckoutCounters &counters() const { return *m_counters; }
    bool isCredit() const { return m_isCredit; }
    bool documentStored() const { return m_stored; }
    CheckoutVisibility visibility() const;
    QString successText() const;
    // What Print and WhatsApp take from the screen at the press.
    ShareDocument shareDocument() const;

    PartyField *partyField() const { return m_partyField; }
    PaymentRowsEditor *paymentRows() const { return m_paymentRows; }

Q_SIGNALS:
    // The share and print dialog for this checkout: after a stored document
    // (afterSale true) or from Share (false).
    void shareRequested(const User &user, bool afterSale);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildForm();
    QWidget *buildLeftColumn(QWidget *parent);
    QWidget *buildRightColumn(QWidget *parent);
    QWidget *buildBottomBar();
    void rebuild();
    void onState();
    bool isLoading() const;
    bool hasEstimateNum() const;
    bool validateForm();

    QCoro::Task<> getUserData();
    void readSharePreference();
    void takeStamp();
    QCoro::Task<> fetchNTPTime();
    QCoro::Task<> onTapSubmit();
    QCoro::Task<> onShare();
    QCoro::Task<> afterStored();
    // The shop's user asked for again; the page keeps it for what it prints.
    QCoro::Task<std::optional<User>> refetchUser();
    QCoro::Task<> openCreateParty();
    ShareDialog *openShareModal(const User &user, bool afterSale);
    void onPartyChosen(const Party &party);
    void onPartyEdited();

    const CheckoutPageArgs m_args;
    std::shared_ptr<Order> m_order;
    // Shared with a running submit, which may outlive the page.
    std::shared_ptr<CheckoutCubit> m_cubit;
    std::shared_ptr<CheckoutCounters> m_counters;

    User m_user;
    bool m_userRead = false;
    QString m_ntpStamp;
    bool m_stampInFlight = false;
    bool m_stampAgain = false;
    bool m_shownOnce = false;
    bool m_billTo = false;
    bool m_convertToSale = false;
    bool m_isCredit = false;
    bool m_sharePref = false;
    bool m_prefsLoading = false;
    bool m_partyChosen = false;
    bool m_submitting = false;
    // The container was left loading by a submit that failed unexpectedly.
    bool m_loadingAbandoned = false;
    // A stored document is stored once: Save and Submit stay off afterwards.
    bool m_stored = false;

    TextController *m_receiverName;
    TextController *m_businessName;
    TextController *m_businessAddress;
    TextController *m_gst;
    TextController *m_dlNumber;

    AppBar *m_appBar = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_subTotal = nullptr;
    QLabel *m_tax = nullptr;
    QLabel *m_discount = nullptr;
    QLabel *m_grandTotal = nullptr;
    QWidget *m_convertRow = nullptr;
    QAbstractButton *m_convertSwitch = nullptr;
    QAbstractButton *m_billToSwitch = nullptr;
    QWidget *m_receiverFields = nullptr;
    QWidget *m_rightColumn = nullptr;
    PartyField *m_partyField = nullptr;
    PaymentRowsEditor *m_paymentRows = nullptr;
    CustomButton *m_submit = nullptr;
    CustomButton *m_share = nullptr;
    QWidget *m_saveGap = nullptr;
    CustomButton *m_save = nullptr;
};
