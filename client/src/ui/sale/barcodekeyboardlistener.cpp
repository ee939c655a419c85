#include "ui/sale/barcodekeyboardlistener.h"

#include <exception>
#include <utility>

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>

BarcodeKeyboardListener::BarcodeKeyboardListener(QWidget *page, std::function<void(const QString &)> onBarcodeScanned,
                                                 std::chrono::milliseconds bufferDuration, Clock clock)
    : QObject(page)
    , m_page(page)
    , m_onBarcodeScanned(std::move(onBarcodeScanned))
    , m_bufferDuration(bufferDuration)
    , m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
    m_isActive = [this](QObject *receiver) { return pageReceivesKeys(receiver); };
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
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    if (isPropagationOfLastEvent(watched, event))
        return false;
    m_lastEvent = event;
    m_lastReceiver = watched;
    if (!m_isActive || !m_isActive(watched))
        return false;
    keyPressed(*static_cast<QKeyEvent *>(event));
    // The focused control still gets its key.
    return false;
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
    auto *widget = qobject_cast<QWidget *>(receiver);
    return widget && widget->window() == m_page->window();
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
