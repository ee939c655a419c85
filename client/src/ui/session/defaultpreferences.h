#pragma once

#include <array>
#include <optional>

#include <QString>
#include <QWidget>

class CustomDropDownField;
class QAbstractButton;

// The user's preferences: eight switches and five choices, each stored the
// moment it changes. Opening the screen writes the defaults of missing switches.
class DefaultPreferences : public QWidget
{
    Q_OBJECT

public:
    explicit DefaultPreferences(QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum Choice { DiscountType, SaleGst, PurchaseGst, BillSize, KotSize, ChoiceCount };

    struct SwitchRow
    {
        QString key;
        QString title;
        QString subtitle;
    };

    QWidget *buildCard();
    void readStoredValues();
    void render();
    void onChoice(Choice row, const QString &option);

    static const std::array<SwitchRow, 8> &switchRows();

    // One flag per switch row, in the rows' order; one text per choice row.
    std::array<bool, 8> m_flags{};
    std::array<std::optional<QString>, ChoiceCount> m_choices{};
    std::array<QAbstractButton *, 8> m_switches{};
    std::array<CustomDropDownField *, ChoiceCount> m_dropDowns{};
};
