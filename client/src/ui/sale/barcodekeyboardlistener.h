#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QKeyEvent;
class QTimer;

// How the listener tells a scan from typing, and the clock it reads.
struct ScanTiming
{
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The longest gap between two keys of one scan.
    std::chrono::milliseconds bufferDuration = std::chrono::seconds(4);
    // Keys closer together than this come from a scanner, not from a hand.
    std::chrono::milliseconds scannerKeyGap = std::chrono::milliseconds(30);
    // The steady clock when empty.
    Clock clock;
};

// A keyboard-wedge scanner types a code and presses Enter. The listener
// watches the key feed of the whole application (an event filter on it) and
// hands the characters typed since the last Enter to its callback when Enter
// comes, unless the keys are more than the gap apart. It listens only while
// its page is shown on top and no dialog or other window is over it, so a PIN
// typed in a dialog or digits typed on a later page never become lookups. Its
// page may be a dialog inside the window: the desktop's scan prompt listens so.
//
// A scan must never edit the page: each key that adds text is held back
// while the next one follows within the scanner gap. When such a run ends
// with Enter it was a scan, and none of its keys reaches a control; when it
// stops or is broken by a slower key, the held keys go on to their controls
// in order, so typing by hand only comes one gap late.
class BarcodeKeyboardListener : public QObject
{
    Q_OBJECT

public:
    using Clock = ScanTiming::Clock;

    // Listens as long as `page` lives; the listener is its child.
    BarcodeKeyboardListener(QWidget *page, std::function<void(const QString &)> onBarcodeScanned,
                            ScanTiming timing = {});
    ~BarcodeKeyboardListener() override;

    // One key-down as the feed delivers it, after the page check.
    void keyPressed(const QKeyEvent &event);
    // The text a key adds: a line feed for Enter, none for a key that adds nothing.
    static std::optional<QString> textOf(const QKeyEvent &event);
    // Collects one text, or delivers the scan on a line feed.
    void onKeyEvent(const QString &text);

    QString pendingText() const { return m_charBuffer.join(QString()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool pageReceivesKeys(QObject *receiver) const;
    bool dialogOverPage() const;
    bool isPropagationOfLastEvent(QObject *watched, const QEvent *event) const;
    bool keepsFromControl(QObject *receiver, const QKeyEvent &event);
    void holdBack(QObject *receiver, const QKeyEvent &event);
    void releaseHeldKeys();
    void checkPendingCharCodesToClear();
    void resetScannedCharCodes();

    QPointer<QWidget> m_page;
    std::function<void(const QString &)> m_onBarcodeScanned;
    std::chrono::milliseconds m_bufferDuration;
    std::chrono::milliseconds m_scannerKeyGap;
    Clock m_clock;

    QStringList m_charBuffer;
    std::optional<std::chrono::steady_clock::time_point> m_lastKeyTime;

    // Telling a scan from typing: when the last key that adds text came, and
    // the keys held back since the last one that came slowly.
    struct HeldKey
    {
        std::unique_ptr<QKeyEvent> event;
        QPointer<QObject> receiver;
    };
    std::optional<std::chrono::steady_clock::time_point> m_lastTextKeyTime;
    std::vector<HeldKey> m_heldKeys;
    QTimer *m_releaseTimer;

    // A key event climbs from the focus widget to its parents, and the
    // application filter sees each step: count it once.
    const QEvent *m_lastEvent = nullptr;
    QPointer<QObject> m_lastReceiver;
};
