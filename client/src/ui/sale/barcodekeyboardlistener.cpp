#include "ui/sale/barcodekeyboardlistener.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QTimer>

#include "ui/controls/modaldialog.h"

namespace {

// Keys sent again by a listener pass every listener untouched.
int replayDepth = 0;

// Held with a character by a scanner too (Shift for a capital): no key of its own.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
        return true;
    default:
        return false;
    }
}

} // namespace

BarcodeKeyboardListener::BarcodeKeyboardListener(QWidget *page, std::function<void(const QString &)> onBarcodeScanned,
                                                 ScanTiming timing)
    : QObject(page)
    , m_page(page)
    , m_onBarcodeScanned(std::move(onBarcodeScanned))
    , m_bufferDuration(timing.bufferDuration)
    , m_scannerKeyGap(timing.scannerKeyGap)
    , m_clock(timing.clock ? std::move(timing.clock) : Clock([] { return std::chrono::steady_clock::now(); }))
    , m_releaseTimer(new QTimer(this))
{
    m_releaseTimer->setSingleShot(true);
    m_releaseTimer->setTimerType(Qt::PreciseTimer);
    m_releaseTimer->setInterval(m_scannerKeyGap);
    connect(m_releaseTimer, &QTimer::timeout, this, &BarcodeKeyboardListener::releaseHeldKeys);
    if (qApp)
        qApp->installEventFilter(this);
}

BarcodeKeyboardListener::~BarcodeKeyboardListener()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool BarcodeKeyboardListener::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || replayDepth > 0)
        return false;
    if (isPropagationOfLastEvent(watched, event))
        return false;
    m_lastEvent = event;
    m_lastReceiver = watched;
    if (!pageReceivesKeys(watched))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Decided before the scan is handed on, which may start anything.
    const bool keep = keepsFromControl(watched, *key);
    keyPressed(*key);
    if (!keep)
        return false;
    // Taken here: no parent of the control gets it either.
    key->accept();
    return true;
}

bool BarcodeKeyboardListener::keepsFromControl(QObject *receiver, const QKeyEvent &event)
{
    if (isModifierKey(event.key()))
        return false;
    const auto text = textOf(event);
    if (!text) {
        // Arrows, Backspace and the like are typing: what was held goes first.
        releaseHeldKeys();
        return false;
    }
    const auto now = m_clock();
    const bool quick = !event.isAutoRepeat() && m_lastTextKeyTime && now - *m_lastTextKeyTime < m_scannerKeyGap;
    m_lastTextKeyTime = now;
    if (!quick)
        releaseHeldKeys();
    if (*text != QLatin1String("\n")) {
        holdBack(receiver, event);
        return true;
    }
    if (m_heldKeys.empty())
        return false;
    // Enter at scanner speed ends a scan: none of its keys reaches a control.
    m_releaseTimer->stop();
    m_heldKeys.clear();
    return true;
}

void BarcodeKeyboardListener::holdBack(QObject *receiver, const QKeyEvent &event)
{
    m_heldKeys.push_back(HeldKey{std::unique_ptr<QKeyEvent>(event.clone()), receiver});
    m_releaseTimer->start();
}

void BarcodeKeyboardListener::releaseHeldKeys()
{
    m_releaseTimer->stop();
    std::vector<HeldKey> keys = std::move(m_heldKeys);
    m_heldKeys.clear();
    ++replayDepth;
    for (const HeldKey &key : keys) {
        if (key.receiver)
            QApplication::sendEvent(key.receiver, key.event.get());
    }
    --replayDepth;
}

bool BarcodeKeyboardListener::isPropagationOfLastEvent(QObject *watched, const QEvent *event) const
{
    if (event != m_lastEvent || !m_lastReceiver)
        return false;
    for (QObject *child = m_lastReceiver; child; child = child->parent()) {
        if (child->parent() == watched)
            return true;
    }
    return false;
}

bool BarcodeKeyboardListener::pageReceivesKeys(QObject *receiver) const
{
    if (!m_page || !m_page->isVisible())
        return false;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    // A dialog inside the window is as modal as one of its own; the page may be such a dialog itself.
    if (dialogOverPage())
        return false;
    auto *widget = qobject_cast<QWidget *>(receiver);
    return widget && widget->window() == m_page->window();
}

bool BarcodeKeyboardListener::dialogOverPage() const
{
    const auto dialogs = m_page->window()->findChildren<ModalDialog *>();
    return std::any_of(dialogs.cbegin(), dialogs.cend(), [this](const ModalDialog *dialog) {
        return dialog->isVisible() && dialog != m_page && !dialog->isAncestorOf(m_page);
    });
}

void BarcodeKeyboardListener::keyPressed(const QKeyEvent &event)
{
    if (event.type() != QEvent::KeyPress)
        return;
    if (const auto text = textOf(event))
        onKeyEvent(*text);
}

std::optional<QString> BarcodeKeyboardListener::textOf(const QKeyEvent &event)
{
    // The numeric keypad, its Enter included, neither adds to a scan nor ends one.
    if (event.modifiers().testFlag(Qt::KeypadModifier))
        return std::nullopt;
    // Only the main Enter key ends a scan; Qt::Key_Enter is the keypad's.
    if (event.key() == Qt::Key_Return)
        return QStringLiteral("\n");
    if (event.key() == Qt::Key_Enter)
        return std::nullopt;
    // The character the key produced under the layout and Shift; modifier
    // keys alone produce none.
    const QString text = event.text();
    if (text.size() != 1)
        return std::nullopt;
    const char16_t code = text.at(0).unicode();
    if (code < 0x20 || code == 0x7f || code > 0xff)
        return std::nullopt;
    return text;
}

void BarcodeKeyboardListener::onKeyEvent(const QString &text)
{
    try {
        checkPendingCharCodesToClear();
        m_lastKeyTime = m_clock();
        if (text != QLatin1String("\n")) {
            m_charBuffer.append(text);
            return;
        }
        const QString code = m_charBuffer.join(QString());
        resetScannedCharCodes();
        // Enter pressed on its own, or after a pause, is no scan.
        if (!code.isEmpty() && m_onBarcodeScanned)
            m_onBarcodeScanned(code);
    } catch (const std::exception &error) {
        qWarning().noquote() << "Barcode scan failed:" << error.what();
    } catch (...) {
        qWarning().noquote() << "Barcode scan failed with an unknown error";
    }
}

void BarcodeKeyboardListener::checkPendingCharCodesToClear()
{
    if (m_lastKeyTime && *m_lastKeyTime < m_clock() - m_bufferDuration)
        resetScannedCharCodes();
}

void BarcodeKeyboardListener::resetScannedCharCodes()
{
    m_charBuffer.clear();
    m_lastKeyTime.reset();
}
