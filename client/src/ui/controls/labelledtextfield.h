#pragma once

#include <optional>

#include <QString>
#include <QWidget>

#include "ui/controls/formfield.h"
#include "ui/controls/textinput.h"

class QLabel;
class QLineEdit;

// What the single-line text fields share: an optional label above, the line
// edit, and the message under it that a validation shows. The fields differ
// in where their text comes from and how the edit is dressed.
class LabelledTextField : public QWidget, public FormField
{
    Q_OBJECT

public:
    QLineEdit *lineEdit() const { return m_edit; }
    // The message of the last validation; empty when it passed.
    QString errorText() const;
    void clearError();
    // A message under the field from a check the field does not make itself.
    void showError(const QString &message);

    bool validate() override;

protected:
    LabelledTextField(const std::optional<QString> &label, const std::optional<QString> &hintText,
                      FieldValidator validator, QWidget *parent);

    QLineEdit *const m_edit;

private:
    FieldValidator m_validator;
    QLabel *m_error;
};
