#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QIcon>
#include <QString>

#include "ui/controls/labelledtextfield.h"
#include "ui/controls/textinput.h"

// A labelled single-line field whose text comes from its options: with a
// `value` (or else an `initialValue`) the field shows that text again each
// time the page sets it; with neither it keeps what the user types.
class CustomTextField : public LabelledTextField
{
    Q_OBJECT

public:
    static constexpr int kMaximumWidth = 400;

    // Fields in this order for designated initialisers.
    struct Options
    {
        std::optional<QString> label;
        std::optional<QString> hintText;
        std::optional<QString> initialValue;
        std::optional<QString> value;
        QIcon prefixIcon; // also fills the field light grey, no outline
        QIcon suffixIcon;
        std::function<void()> onSuffixTap; // a tap on the suffix icon
        std::optional<KeyboardType> keyboardType;
        std::vector<InputFormatter> inputFormatters;
        bool obscureText = false;
        bool readOnly = false;
        bool disabled = false;
        std::function<void(const QString &)> onChanged;
        std::function<void(const QString &)> onSaved;
        FieldValidator validator;
        std::function<void()> onTap;
    };

    explicit CustomTextField(Options options, QWidget *parent = nullptr);
    explicit CustomTextField(QWidget *parent = nullptr);

    QString text() const;
    // The text as if the page had been built again with this value.
    void setValue(std::optional<QString> value);
    void setDisabled(bool disabled);

    void save() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyStyle();
    void showText();

    Options m_options;
};
