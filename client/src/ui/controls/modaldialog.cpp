/*
 * Shows a dialog as a dimmed layer inside the page it belongs to, or as an ordinary window when
 * there is no parent. The constructor asks hostFor for the widget to cover and builds a centred
 * panel for the caller's content. On showing, the dialog covers the host, notes where the focus
 * was and moves it into the panel; on hiding, it gives the focus back. Between these, it follows
 * the host's size, keeps Tab in the panel and takes keys and clicks so that the page does not get
 * them.
 */
#include "ui/controls/modaldialog.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {

bool takesTabFocus(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled();
}

} // namespace

ModalDialog::ModalDialog(QWidget *parent, Backdrop backdrop)
    : QDialog(hostFor(parent))
    , m_backdrop(backdrop)
    , m_panel(new QFrame(this))
    , m_host(parentWidget())
{
    if (m_host) {
        // A child of the page, not a window of its own: it dims what it covers
        // and goes with the page.
        setWindowFlags(Qt::Widget);
        // Mouse events the dialog leaves unhandled must not reach the page, its parent.
        setAttribute(Qt::WA_NoMousePropagation);
        m_host->installEventFilter(this);
        // The asking widget can go while the host stays, and then the dialog must go too.
        if (parent && parent != m_host)
            connect(parent, &QObject::destroyed, this, &QObject::deleteLater);
    }

    m_panel->setObjectName(QStringLiteral("dialogPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(
        QStringLiteral("QFrame#dialogPanel { background: white; border: 1px solid #BDBDBD; border-radius: 12px; }"));
    m_panel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    m_panel->setMinimumWidth(320);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    // Equal stretch on both sides of the middle cell keeps the panel centred.
    layout->setRowStretch(0, 1);
    layout->setRowStretch(2, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(2, 1);
    layout->addWidget(m_panel, 1, 1);
}

void ModalDialog::setMainButton(QAbstractButton *button)
{
    m_mainButton = button;
}

void ModalDialog::growIn(int durationMs)
{
    QFrame *frame = m_panel;
    const QSize full = frame->sizeHint();
    const QSize minimum = frame->minimumSize();
    // A minimum would win over a smaller maximum, so it is lifted while the panel grows; a 400 by
    // 300 panel starts at 80 by 60. The finish handler puts it back and frees the maximum.
    frame->setMinimumSize(0, 0);
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(durationMs);
    animation->setStartValue(0.2);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, frame, [frame, full](const QVariant &value) {
        frame->setMaximumSize((QSizeF(full) * value.toDouble()).toSize());
    });
    connect(animation, &QVariantAnimation::finished, frame, [frame, minimum] {
        frame->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        frame->setMinimumSize(minimum);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ModalDialog::dockAtBottom()
{
    if (auto *grid = qobject_cast<QGridLayout *>(layout())) {
        grid->setContentsMargins(0, 24, 0, 0);
        // Row 0 keeps its stretch and pushes the panel down; without side stretch it takes the
        // full width.
        grid->setRowStretch(2, 0);
        grid->setColumnStretch(0, 0);
        grid->setColumnStretch(2, 0);
    }
    m_panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    m_panel->setStyleSheet(QStringLiteral("QFrame#dialogPanel { background: white; border: none;"
                                          " border-top-left-radius: 20px; border-top-right-radius: 20px; }"));
    auto *shadow = new QGraphicsDropShadowEffect(m_panel);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, -2);
    shadow->setColor(QColor(0, 0, 0, 60));
    m_panel->setGraphicsEffect(shadow);
}

QColor ModalDialog::backdropColor()
{
    return QColor(0, 0, 0, 138);
}

QWidget *ModalDialog::hostFor(QWidget *widget)
{
    // The nearest page of a page stack wins, so the dialog covers and goes with that page alone.
    // Otherwise it is a main window's central widget, which leaves menus and bars free, or the
    // window itself.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        const QWidget *above = w->parentWidget();
        if (above && above->property(kPageStackProperty).toBool())
            return w;
        if (w->isWindow()) {
            if (auto *main = qobject_cast<QMainWindow *>(w); main && main->centralWidget())
                return main->centralWidget();
            return w;
        }
    }
    return nullptr;
}

bool ModalDialog::isOpenOver(const QWidget *area)
{
    if (!area)
        return false;
    const auto dialogs = area->findChildren<ModalDialog *>();
    return std::any_of(dialogs.begin(), dialogs.end(), [](const ModalDialog *dialog) { return dialog->isVisible(); });
}

bool ModalDialog::event(QEvent *event)
{
    // The page's shortcuts wait while the dialog is open.
    if (event->type() == QEvent::ShortcutOverride && m_host) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Accepting makes Qt deliver the key as a normal key press, which can then reach
            // keyPressEvent.
            event->accept();
            return true;
        }
    }
    return QDialog::event(event);
}

bool ModalDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize && isVisible())
        cover();
    return QDialog::eventFilter(watched, event);
}

void ModalDialog::showEvent(QShowEvent *event)
{
    if (!m_host) {
        QDialog::showEvent(event);
        return;
    }
    // Not QDialog's: it would place a window, and this is none.
    QWidget::showEvent(event); // NOLINT(bugprone-parent-virtual-call): as said above
    cover();
    raise();
    QWidget *focus = QApplication::focusWidget();
    // Focus already inside the dialog is kept and is not taken as the place to return to.
    if (focus && !isAncestorOf(focus))
        m_focusBefore = focus;
    if (!focus || !isAncestorOf(focus))
        focusFirstField();
}

void ModalDialog::focusFirstField()
{
    // An entry field first, else the main button, so that Enter presses it.
    QWidget *button = nullptr;
    // The chain is a ring through the whole window, so widgets outside the panel are skipped. The
    // first non-button wins at once; the first button is kept in case there is none.
    for (QWidget *w = m_panel->nextInFocusChain(); w && w != m_panel; w = w->nextInFocusChain()) {
        if (!m_panel->isAncestorOf(w) || !takesTabFocus(w))
            continue;
        if (!qobject_cast<QAbstractButton *>(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
        if (!button)
            button = w;
    }
    if (m_mainButton && takesTabFocus(m_mainButton))
        button = m_mainButton;
    if (button)
        button->setFocus(Qt::TabFocusReason);
    else
        setFocus(Qt::PopupFocusReason);
}

void ModalDialog::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (m_focusBefore && m_focusBefore->isVisible())
        m_focusBefore->setFocus(Qt::OtherFocusReason);
}

void ModalDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_host ? backdropColor() : palette().window().color());
}

void ModalDialog::mousePressEvent(QMouseEvent *event)
{
    // Nothing under the dialog takes the click.
    event->accept();
    // A press on an empty part of the panel arrives here too, so its position is checked.
    if (m_backdrop == Backdrop::cancels && !m_panel->geometry().contains(event->position().toPoint()))
        reject();
}

void ModalDialog::keyPressEvent(QKeyEvent *event)
{
    // Enter on the number pad carries KeypadModifier, so it counts as plain; Shift+Enter does not.
    const bool plain = !event->modifiers()
        || (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
    if (plain && event->key() == Qt::Key_Escape) {
        // With m_escapeCancels off the key is still taken, so QDialog's own closing on Escape is
        // not reached.
        if (m_escapeCancels)
            reject();
        event->accept();
        return;
    }
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (m_mainButton && m_mainButton->isVisible() && m_mainButton->isEnabled())
            m_mainButton->click();
        event->accept();
        return;
    }
    // Modal: keys go no further than the dialog.
    event->accept();
}

bool ModalDialog::focusNextPrevChild(bool next)
{
    if (!m_host)
        return QDialog::focusNextPrevChild(next);
    // Tab goes round the panel and never to the page under it.
    QWidget *start = QApplication::focusWidget();
    if (!start || !isAncestorOf(start))
        start = m_panel;
    QWidget *w = start;
    // The walk ends back at start; the bound of 1000 steps ends it if start is not met again.
    for (int guard = 0; guard < 1000; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start)
            break;
        if (m_panel->isAncestorOf(w) && takesTabFocus(w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // True even with nowhere to go, so Qt does not look for a widget outside the panel.
    return true;
}

void ModalDialog::cover()
{
    if (m_host)
        setGeometry(m_host->rect());
}
