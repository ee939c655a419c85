#pragma once

#include <functional>

#include <QWidget>

class QButtonGroup;

// The expiry choice: five day counts as radios, a custom count and "Submit".
// A custom text that is not a whole number keeps the days chosen before.
class ExpiryFilterContent : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDefaultDays = 7;

    explicit ExpiryFilterContent(std::function<void(int)> onDaysSelected, QWidget *parent = nullptr);

    int selectedDays() const { return m_selectedDays; }

private:
    std::function<void(int)> m_onDaysSelected;
    QButtonGroup *m_radios;
    int m_selectedDays = kDefaultDays;
};
