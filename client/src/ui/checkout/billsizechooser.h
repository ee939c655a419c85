#pragma once

#include <QString>

#include "ui/controls/modaldialog.h"

// The three bill sizes the cashier can pick when no default size is set.
enum class BillSize { roll57, roll80, a4 };

// "58mm", "80mm", "A4" in one column; a click outside closes it. The choice
// is not stored: the next print asks again.
class BillSizeChooser : public ModalDialog
{
    Q_OBJECT

public:
    explicit BillSizeChooser(QWidget *parent);

    static QString label(BillSize size);

Q_SIGNALS:
    void chosen(BillSize size);
};
