#pragma once

#include <QDate>

#include <optional>

#include <QCoro/QCoroTask>

class QDialog;
class QWidget;

// The calendar of the date fields: a month view from `first` to `last` on
// `initial`, with Cancel and OK; a double click or Enter on a day picks it.
// Open it with open() and wait for it to finish; the caller deletes it.
QDialog *makeDatePickerDialog(const QDate &initial, const QDate &first, const QDate &last, QWidget *parent);

// Opens that calendar over `parent` and gives the picked day, or none when
// it was cancelled or `parent` went meanwhile.
QCoro::Task<std::optional<QDate>> pickDate(QWidget *parent, QDate initial, QDate first, QDate last);
