#pragma once

#include <chrono>

#include <QMainWindow>
#include <QRect>
#include <QSize>

#include "ui/app/routetable.h"
#include "ui/controls/snackbarhost.h"

class Navigator;
class QStackedWidget;
class SnackBarHost;

// The main window: the navigator's page stack with the snack bars over it. It
// opens on the start page and makes its navigator the one GlobalServices
// reaches.
class MyApp : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr QSize kDefaultSize{1280, 800};
    static constexpr QSize kMinimumSize{960, 600};

    // Where the window opens on a screen with this free area (the screen
    // less its panels): its preferred size in the middle, or maximised when
    // the area is smaller than that.
    struct Placement
    {
        QRect geometry;
        QSize minimumSize;
        bool maximised = false;
    };
    static Placement placementFor(const QRect &available);

    explicit MyApp(RouteTable routes, QWidget *parent = nullptr);
    // Each snack bar stays up for `snackBarDuration` unless another follows.
    MyApp(RouteTable routes, std::chrono::milliseconds snackBarDuration, QWidget *parent = nullptr);
    explicit MyApp(QWidget *parent = nullptr);
    ~MyApp() override;

    Navigator *navigator() const { return m_navigator; }
    SnackBarHost *snackBarHost() const { return m_snackBars; }

    // Fusion with a light palette, white windows and Open Sans, English (US)
    // number and date formats. Safe to call more than once.
    static void applyLightTheme();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void placeOnScreen();

    QStackedWidget *m_pages;
    SnackBarHost *m_snackBars;
    Navigator *m_navigator;
    bool m_placed = false;
};
