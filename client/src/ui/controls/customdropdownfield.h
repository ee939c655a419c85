#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui/controls/formfield.h"

class QComboBox;
class QLabel;

// A drop-down of texts in an outline. It shows the user's last pick, or the
// page's `value` until the first pick; a later value never replaces a pick.
class CustomDropDownField : public QWidget, public FormField
{
    Q_OBJECT

public:
    static constexpr int kWidth = 400;

    using Validator = std::function<std::optional<QString>(const std::optional<QString> &)>;

    // Fields in this order for designated initialisers.
    struct Options
    {
        QStringList items;
        std::optional<QString> hint;
        std::optional<QString> value;
        std::function<void(const QString &)> onChanged;
        Validator validator; // none: an empty choice asks for a business type
    };

    explicit CustomDropDownField(Options options, QWidget *parent = nullptr);

    // The choice shown: the last pick, else the value.
    std::optional<QString> currentChoice() const;
    void setValue(std::optional<QString> value);
    QComboBox *comboBox() const { return m_combo; }
    QString errorText() const;

    bool validate() override;
    void save() override {}

private:
    void showChoice();

    Options m_options;
    std::optional<QString> m_pick;
    QComboBox *m_combo;
    QLabel *m_error;
};
