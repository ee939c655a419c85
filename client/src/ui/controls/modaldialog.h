#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QDialog>
#include <QPointer>

class QFrame;

// A dialog shown inside the window: a dimmed backdrop over its page (or the
// whole window) with a framed panel in the middle that holds the content.
// Lay the content out on panel(). It is still a QDialog: open() it and await
// dialogClosed(). Escape cancels and Enter presses the main button; a click
// on the backdrop cancels unless the dialog is told otherwise.
class ModalDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Backdrop { cancels, ignoresClicks };

    // The navigator marks its page stack with this property, so that a
    // dialog covers the page it was opened from.
    static constexpr const char *kPageStackProperty = "modalDialogPageStack";

    explicit ModalDialog(QWidget *parent, Backdrop backdrop = Backdrop::cancels);

    QFrame *panel() const { return m_panel; }
    void setMainButton(QAbstractButton *button);
    QAbstractButton *mainButton() const { return m_mainButton; }
    void setEscapeCancels(bool cancels) { m_escapeCancels = cancels; }
    bool backdropCancels() const { return m_backdrop == Backdrop::cancels; }

    // The panel grows from a fifth of its size to its full size: a dialog
    // that should be seen to open. Call it when shown.
    void growIn(int durationMs);
    // A bottom sheet rather than a dialog in the middle: the panel spans the
    // page at its bottom edge, white, its top corners rounded, with a soft
    // shadow above it. Call it once, before the dialog is shown.
    void dockAtBottom();

    static QColor backdropColor();
    // What a dialog opened from `widget` covers: the page the widget is on,
    // else the central area of its window.
    static QWidget *hostFor(QWidget *widget);
    // An open dialog over `area` or anything in it.
    static bool isOpenOver(const QWidget *area);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void cover();
    void focusFirstField();

    Backdrop m_backdrop;
    QFrame *m_panel;
    QPointer<QAbstractButton> m_mainButton;
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_focusBefore;
    bool m_escapeCancels = true;
};
