#pragma once

#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/parties/partyinput.h"
#include "ui/app/createpartyarguments.h"

class CustomButton;
class CustomTextField;
class PartyCubit;

// "/create_party": a new customer or supplier, or the name, phone number and
// address of an existing one. Closes with true once saved.
class CreatePartyPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPhoneLength = 10;
    static constexpr int kMinimumNameLength = 3;

    explicit CreatePartyPage(CreatePartyArguments args, QWidget *parent = nullptr);
    ~CreatePartyPage() override;

    const CreatePartyArguments &args() const { return m_args; }
    PartyCubit *partyCubit() const { return m_partyCubit; }

    // The messages under the fields; none when the text passes.
    static std::optional<QString> nameProblem(const QString &name);
    static std::optional<QString> phoneProblem(const QString &phone);

private:
    QCoro::Task<> save();
    void onState();
    void setBusy(bool busy);

    const CreatePartyArguments m_args;
    PartyInput m_partyInput;
    PartyCubit *m_partyCubit;
    CustomTextField *m_name = nullptr;
    CustomTextField *m_phone = nullptr;
    CustomTextField *m_address = nullptr;
    CustomButton *m_save = nullptr;
    // A save runs: further presses of "Save" wait for it.
    bool m_saving = false;
};
