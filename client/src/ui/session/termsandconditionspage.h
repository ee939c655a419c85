#pragma once

#include <QString>
#include <QWidget>

// The terms of use of the application, as one scrolled block of text.
class TermsAndConditionsPage : public QWidget
{
    Q_OBJECT

public:
    explicit TermsAndConditionsPage(QWidget *parent = nullptr);

    // The whole text as shown, with the contact address of the settings.
    static QString termsText();
};
