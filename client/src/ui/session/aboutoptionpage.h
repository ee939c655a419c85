#pragma once

#include <QWidget>

// The entry to the legal texts: terms of service and privacy policy.
class AboutOptionPage : public QWidget
{
    Q_OBJECT

public:
    explicit AboutOptionPage(QWidget *parent = nullptr);
};
