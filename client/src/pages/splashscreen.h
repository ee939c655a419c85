#pragma once

#include <QWidget>

// The first page of the application and the page of any route name the
// application does not know.
class SplashScreen : public QWidget
{
    Q_OBJECT

public:
    explicit SplashScreen(QWidget *parent = nullptr);
};
