#pragma once

#include <vector>

#include <QList>
#include <QString>
#include <QWidget>

#include "core/checkout/checkouttotals.h"
#include "ui/controls/textinput.h"

class CustomDropDownField;
class CustomTextField2;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TextController;

// One to four payment rows, each a mode and an amount, and the chip that adds
// a row. Only the last of several rows can be removed; with a single row its
// amount is left to the submit, which puts the grand total there.
class PaymentRowsEditor : public QWidget
{
    Q_OBJECT

public:
    explicit PaymentRowsEditor(QWidget *parent = nullptr);

    QList<PaymentRow> rows() const;
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    bool singlePayment() const { return m_rows.size() == 1; }
    void setAmount(int row, const QString &text);

    // Appends an empty row; false at the limit.
    bool addRow();
    void removeRow(int row);

    // Every row's messages under its fields; false when one fails.
    bool validate();

    CustomDropDownField *modeField(int row) const;
    CustomTextField2 *amountField(int row) const;
    // Null on the first row, which never has one; shown on the last row only.
    QToolButton *removeButton(int row) const;
    QPushButton *addChip() const { return m_addChip; }

Q_SIGNALS:
    // A mode was chosen or a row came or went.
    void rowsChanged();

private:
    struct Row
    {
        QString mode;
        TextController *amount = nullptr;
        QWidget *widget = nullptr;
        CustomDropDownField *modeField = nullptr;
        CustomTextField2 *amountField = nullptr;
        QToolButton *remove = nullptr;
        QWidget *blank = nullptr;
    };

    FieldValidator amountValidator(int index) const;
    void makeRowWidget(int index);
    void showRows();

    std::vector<Row> m_rows;
    QVBoxLayout *m_rowsLayout;
    QPushButton *m_addChip;
};
