/*
 * Declares a page with two modes, fixed at construction: setting a PIN, or changing or removing
 * one. Private coroutines send the requests, and two flags hold off repeated presses.
 */
#pragma once

#include <optional>

#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/session/pinservice.h"

class CustomButton;
class PinField;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Sets the account's PIN lock, or with `change` changes or removes it.
class SetPinPage : public QWidget
{
    Q_OBJECT

public:
    explicit SetPinPage(bool change, QWidget *parent = nullptr);

    bool change() const { return m_change; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Both widgets belong to the page's scrolled content; the pointers stay null for a field that
    // was not built.
    struct Entry
    {
        PinField *field = nullptr;
        QLabel *error = nullptr;
    };

    Entry _pinfield(const QString &name);
    QCoro::Task<> setPin();
    QCoro::Task<> deleteFlow();
    QCoro::Task<std::optional<bool>> _showPinDialog();
    void closePage();

    const bool m_change;
    PinService m_pinService;
    Entry m_old;
    Entry m_new;
    Entry m_repeated;
    CustomButton *m_setButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QVBoxLayout *m_column = nullptr;
    bool m_busy = false;
    bool m_deleteOpen = false;
};
