#pragma once

#include <QPointer>
#include <QWidget>

// A ring over a control while it has the keyboard focus, for controls that
// paint no focus of their own (the home screen's tiles and cards): a
// keyboard user sees where Tab and Enter act. The ring follows the size of
// what it frames and lets every click through.
class FocusRing : public QWidget
{
public:
    // The ring of `target`, drawn around `frame` (a row that holds a small
    // control, or the control itself when null) and owned by it; `radius`
    // follows the corners.
    static FocusRing *attach(QWidget *target, qreal radius, QWidget *frame = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    FocusRing(QWidget *target, QWidget *frame, qreal radius);

    QPointer<QWidget> m_target;
    qreal m_radius;
};
