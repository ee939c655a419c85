#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "ui/controls/formfield.h"

class CustomTextField;

// A date shown as text (5/3/2024) that opens a date picker when tapped. It
// keeps no date of its own: a pick is reported through `onChanged` and the
// page shows it by setting the value.
class CustomDatePicker : public QWidget, public FormField
{
    Q_OBJECT

public:
    using Validator = std::function<std::optional<QString>(const std::optional<QDateTime> &)>;

    // Fields in this order for designated initialisers.
    struct Options
    {
        QString label;
        std::optional<QString> hint;
        std::optional<QDateTime> value;
        std::optional<QDateTime> firstDate; // none: exactly 365 days before now
        std::optional<QDateTime> lastDate; // none: now
        std::function<void(const QDateTime &)> onChanged;
        std::function<void(const std::optional<QDateTime> &)> onSave;
        Validator validator;
    };

    explicit CustomDatePicker(Options options, QWidget *parent = nullptr);

    void setValue(std::optional<QDateTime> value);
    std::optional<QDateTime> value() const { return m_options.value; }
    // The date as the field shows it: day, month and year without leading zeros.
    static QString dateText(const std::optional<QDateTime> &value);
    CustomTextField *textField() const { return m_field; }
    // The picker while it is open.
    QDialog *openDialog() const { return m_dialog; }

    bool validate() override;
    void save() override;
    // Checks again when a message shows, so that it goes once the field is
    // right (also when what the page asks of it changed).
    void revalidate();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QCoro::Task<> pickDate();

    Options m_options;
    CustomTextField *m_field;
    QPointer<QDialog> m_dialog;
};
