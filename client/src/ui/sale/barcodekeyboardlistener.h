#pragma once

#include <chrono>
#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QKeyEvent;

// A keyboard-wedge scanner types a code and presses Enter. The listener
// watches the key feed of the whole application (an event filter on it) and
// hands the characters typed since the last Enter to its callback when Enter
// comes, unless the keys are more than the gap apart. It listens only while
// its page is shown on top and no dialog or other window is over it, so a PIN
// typed in a dialog or digits typed on a later page never become lookups.
class BarcodeKeyboardListener : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using ActiveCheck = std::function<bool(QObject *receiver)>;

    // Listens as long as `page` lives; the listener is its child.
    BarcodeKeyboardListener(QWidget *page, std::function<void(const QString &)> onBarcodeScanned,
                            std::chrono::milliseconds bufferDuration = std::chrono::seconds(4), Clock clock = {});
    ~BarcodeKeyboardListener() override;

    // Tests replace when the page counts as the one receiving keys.
    void setActiveCheck(ActiveCheck check) { m_isActive = std::move(check); }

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
    bool isPropagationOfLastEvent(QObject *watched, const QEvent *event) const;
    void checkPendingCharCodesToClear();
    void resetScannedCharCodes();

    QPointer<QWidget> m_page;
    std::function<void(const QString &)> m_onBarcodeScanned;
    std::chrono::milliseconds m_bufferDuration;
    Clock m_clock;
    ActiveCheck m_isActive;

    QStringList m_charBuffer;
    std::optional<std::chrono::steady_clock::time_point> m_lastKeyTime;

    // A key event climbs from the focus widget to its parents, and the
    // application filter sees each step: count it once.
    const QEvent *m_lastEvent = nullptr;
    QPointer<QObject> m_lastReceiver;
};
