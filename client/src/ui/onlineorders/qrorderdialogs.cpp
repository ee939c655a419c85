#include "ui/onlineorders/qrorderdialogs.h"

#include <algorithm>

#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

#include "core/net/apierror.h"
#include "core/heldorders/billingcubit.h"
#include "core/heldorders/billingservice.h"
#include "core/kot/kotservice.h"
#include "core/onlineorders/qrorders.h"
#include "core/support/appconfig.h"
#include "core/support/asynctask.h"
#include "core/support/datetimetext.h"
#include "core/platform/desktopnotifications.h"
#include "ui/controls/modaldialog.h"
#include "ui/controls/plainlabel.h"
#include "ui/onlineorders/mediaalarmplayer.h"

namespace {

std::chrono::milliseconds &alarmInterval()
{
    static std::chrono::milliseconds interval{10000};
    return interval;
}

std::chrono::milliseconds &watchInterval()
{
    static std::chrono::milliseconds interval{30000};
    return interval;
}

QString reasonOf(const ApiError &error)
{
    return error.serviceMessage().value_or(error.description());
}

// The service answered, so it stored nothing of a refused request.
bool answered(const ApiError &error)
{
    return error.kind() == ApiError::Kind::Status;
}

// Whether the service holds an order under `kotId`; nothing when it cannot be told.
QCoro::Task<std::optional<bool>> heldUnder(QString kotId)
{
    const BillingService service;
    try {
        const QList<Order> held = co_await service.readAllBillingOrder();
        co_return std::any_of(held.cbegin(), held.cend(),
                              [&kotId](const Order &order) { return order.kotId == kotId; });
    } catch (const std::exception &error) {
        qInfo().noquote() << "Held orders not read:" << error.what();
    }
    co_return std::nullopt;
}

QrOrderDialogs::PlayerFactory &playerFactory()
{
    static QrOrderDialogs::PlayerFactory factory = [] { return std::make_unique<MediaAlarmPlayer>(); };
    return factory;
}

// A fully rounded button with white 20 pt text.
QPushButton *answerButton(const QString &text, const QString &name, const QString &colour, const QString &faded,
                          QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(44);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-size: 20pt;"
                                         " border: none; border-radius: 22px; padding: 4px 22px; }"
                                         " QPushButton:disabled { background: %2; }")
                              .arg(colour, faded));
    return button;
}

QrOrderDialogs *&made()
{
    static QrOrderDialogs *dialogs = nullptr;
    return dialogs;
}

} // namespace

// One QR order's dialog and where its answer stands.
struct QrOrderDialogs::OpenDialog
{
    QString key;
    Order order;
    int arrival = 0; // the order of arrival, which is the stacking order
    QPointer<ModalDialog> dialog;
    QPointer<QWidget> host; // the board it is shown on
    bool answered = false; // counted off once, however often its buttons are pressed
    bool busy = false; // an accept is under way
    QString message; // why the last accept did not go through
};

QrOrderDialogs &QrOrderDialogs::instance()
{
    // Never destroyed: boards may still go while the process ends.
    if (!made())
        made() = new QrOrderDialogs;
    return *made();
}

void QrOrderDialogs::setAlarmInterval(std::chrono::milliseconds interval)
{
    alarmInterval() = interval;
}

void QrOrderDialogs::setWatchInterval(std::chrono::milliseconds interval)
{
    watchInterval() = interval;
    if (made() && made()->m_watchTimer.isActive())
        made()->m_watchTimer.start(interval);
}

void QrOrderDialogs::fetchedNow()
{
    if (m_watchTimer.isActive())
        m_watchTimer.start(watchInterval());
}

void QrOrderDialogs::setAlarmPlayerFactory(PlayerFactory factory)
{
    playerFactory() = std::move(factory);
    // The next alarm is played by a player of the new kind.
    if (made())
        made()->m_player.reset();
}

QrOrderDialogs::QrOrderDialogs()
    : m_ownCubit(new BillingCubit(this))
{
    connect(&m_buzzerTimer, &QTimer::timeout, this, &QrOrderDialogs::playAlarm);
    connect(&m_watchTimer, &QTimer::timeout, this, &QrOrderDialogs::watch);
}

void QrOrderDialogs::watch()
{
    // Only a board on screen can show what comes; a covered one fetches again when it shows.
    const Board *board = boardOf(host());
    if (board && board->hooks.fetchQrOrders)
        board->hooks.fetchQrOrders();
}

void QrOrderDialogs::attach(QWidget *board, BillingCubit *cubit, Hooks hooks)
{
    detach(board);
    m_boards.append(Board{board, cubit, std::move(hooks)});
    if (!m_watchTimer.isActive())
        m_watchTimer.start(watchInterval());
}

void QrOrderDialogs::detach(QWidget *board)
{
    const auto gone = [board](const Board &entry) { return !entry.page || entry.page == board; };
    if (std::none_of(m_boards.cbegin(), m_boards.cend(), gone))
        return;
    m_boards.removeIf(gone);
    // Its dialogs go to the board on screen; with none on screen they are dropped.
    if (QWidget *next = host())
        moveDialogsTo(next);
    else
        dropDialogsOf(board);
    if (m_boards.isEmpty()) {
        m_player.reset();
        m_watchTimer.stop();
    }
}

void QrOrderDialogs::boardShown(QWidget *board)
{
    if (boardOf(board))
        moveDialogsTo(board);
}

QWidget *QrOrderDialogs::host() const
{
    for (auto entry = m_boards.crbegin(); entry != m_boards.crend(); ++entry) {
        if (entry->page && entry->page->isVisible())
            return entry->page;
    }
    return nullptr;
}

const QrOrderDialogs::Board *QrOrderDialogs::boardOf(const QWidget *page) const
{
    for (const Board &entry : m_boards) {
        if (page && entry.page == page)
            return &entry;
    }
    return nullptr;
}

BillingCubit *QrOrderDialogs::cubitFor(const QWidget *page)
{
    const Board *board = boardOf(page);
    return board && board->cubit ? board->cubit.data() : m_ownCubit;
}

void QrOrderDialogs::show(const QList<Order> &orders)
{
    QWidget *page = host();
    if (!page)
        return;
    moveDialogsTo(page);
    QList<std::shared_ptr<OpenDialog>> arrived;
    for (const Order &order : orders) {
        const QString key = order.objectId.value_or(QString());
        // Overlapping fetches list the same waiting order again: it keeps its one dialog.
        if (m_open.contains(key))
            continue;
        auto open = std::make_shared<OpenDialog>();
        open->key = key;
        open->order = order;
        open->arrival = m_nextArrival++;
        m_open.insert(key, open);
        arrived.append(open);
    }
    if (arrived.isEmpty())
        return;
    const Board *board = boardOf(page);
    if (board->hooks.onArrival)
        board->hooks.onArrival();
    if (board->hooks.buzzerOn && board->hooks.buzzerOn())
        startBuzzer();
    for (const auto &open : std::as_const(arrived)) {
        ++m_dialogCount;
        showQrDialog(open, page);
    }
}

void QrOrderDialogs::moveDialogsTo(QWidget *page)
{
    QList<std::shared_ptr<OpenDialog>> moving;
    for (const auto &open : std::as_const(m_open)) {
        if (open->dialog && open->host != page)
            moving.append(open);
    }
    if (moving.isEmpty())
        return;
    std::sort(moving.begin(), moving.end(), [](const auto &a, const auto &b) { return a->arrival < b->arrival; });
    for (const auto &open : std::as_const(moving)) {
        // The old dialog goes without an answer; the same order is asked again on this board.
        ModalDialog *old = open->dialog;
        disconnect(old, nullptr, this, nullptr);
        old->hide();
        old->deleteLater();
        showQrDialog(open, page);
    }
    // While dialogs wait on it, the board fetches nothing more.
    const Board *board = boardOf(page);
    if (board && board->hooks.onArrival)
        board->hooks.onArrival();
}

void QrOrderDialogs::dropDialogsOf(const QWidget *page)
{
    // With no board left to show them, they are asked again at the next fetch.
    for (auto open = m_open.begin(); open != m_open.end();) {
        if ((*open)->host && (*open)->host != page) {
            ++open;
            continue;
        }
        if (!(*open)->answered)
            --m_dialogCount;
        if ((*open)->dialog)
            disconnect((*open)->dialog, nullptr, this, nullptr);
        open = m_open.erase(open);
    }
    if (m_dialogCount <= 0) {
        m_dialogCount = 0;
        stopAlarm();
    }
}

void QrOrderDialogs::stopAlarm()
{
    m_buzzerTimer.stop();
    if (m_player)
        m_player->stop();
}

void QrOrderDialogs::startBuzzer()
{
    playAlarm();
    // A running alarm is replaced, so one timer at most replays the sound.
    m_buzzerTimer.start(alarmInterval());
}

void QrOrderDialogs::playAlarm()
{
    if (!m_player)
        m_player = playerFactory()();
    if (m_player)
        m_player->play(AppConfig::current().alarmSoundUrl);
}

void QrOrderDialogs::showQrDialog(const std::shared_ptr<OpenDialog> &open, QWidget *page)
{
    auto *dialog = new ModalDialog(page, ModalDialog::Backdrop::ignoresClicks);
    open->dialog = dialog;
    open->host = page;
    dialog->setObjectName(QStringLiteral("qrOrderDialog"));
    dialog->setProperty("qrOrderId", open->key);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    // Only its two answers close it.
    dialog->setEscapeCancels(false);
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(24, 20, 24, 18);
    layout->setSpacing(14);
    auto *title = plainLabel(QStringLiteral("Table No ") + open->order.tableNo.value_or(QStringLiteral("null")),
                             dialog);
    title->setObjectName(QStringLiteral("qrTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSize(18);
    title->setFont(font);
    layout->addWidget(title);

    QStringList rows;
    for (const OrderItemInput &line : std::as_const(open->order.orderItems))
        rows.append(QrOrders::lineText(line));
    auto *lines = new QListView(dialog);
    lines->setObjectName(QStringLiteral("qrLines"));
    lines->setModel(new QStringListModel(rows, lines));
    lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lines->setSelectionMode(QAbstractItemView::NoSelection);
    lines->setFocusPolicy(Qt::NoFocus);
    lines->setFrameShape(QFrame::NoFrame);
    lines->setFixedHeight(100);
    lines->setMinimumWidth(100);
    layout->addWidget(lines);

    auto *message = plainLabel(open->message, dialog);
    message->setObjectName(QStringLiteral("qrMessage"));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    message->setStyleSheet(QStringLiteral("color: #C62828;"));
    message->setVisible(!open->message.isEmpty());
    layout->addWidget(message);

    auto *buttons = new QHBoxLayout;
    auto *rejectButton = answerButton(QStringLiteral("Reject"), QStringLiteral("rejectButton"),
                                      QStringLiteral("#F44336"), QStringLiteral("#EF9A9A"), dialog);
    auto *acceptButton = answerButton(QStringLiteral("Accept"), QStringLiteral("acceptButton"),
                                      QStringLiteral("#4CAF50"), QStringLiteral("#A5D6A7"), dialog);
    buttons->addWidget(rejectButton);
    buttons->addStretch(1);
    buttons->addWidget(acceptButton);
    layout->addLayout(buttons);

    connect(acceptButton, &QPushButton::clicked, this,
            [this, open] { fireAndForget(accept(open), QStringLiteral("accept QR order")); });
    connect(rejectButton, &QPushButton::clicked, this, [this, open] { reject(open); });
    // Forgotten as soon as it closes: the next fetch that still lists the order opens it again.
    connect(dialog, &QDialog::finished, this, [this, open] {
        if (m_open.value(open->key) == open)
            m_open.remove(open->key);
    });

    // Each one a little lower and to the right of the one below, so a stack shows its edges.
    int below = 0;
    for (const auto &other : std::as_const(m_open))
        below += other != open && other->dialog && other->host == page && other->arrival < open->arrival ? 1 : 0;
    const int shift = 16 * qMin(below, 6);
    if (dialog->layout())
        dialog->layout()->setContentsMargins(24 + shift, 24 + shift, 24, 24);

    // A dialog moved while its ticket is made waits as it did.
    dialog->setEnabled(!open->busy);
    dialog->open();
}

void QrOrderDialogs::answer(OpenDialog &open)
{
    if (open.answered)
        return;
    open.answered = true;
    if (--m_dialogCount > 0)
        return;
    // The last one: the alarm stops and the board looks for new orders again.
    stopAlarm();
    const Board *board = boardOf(open.host);
    if (!board)
        return;
    if (board->hooks.buzzerOn && board->hooks.buzzerOn())
        localNotificationsPlugin().cancelAll();
    if (board->hooks.onAllAnswered)
        board->hooks.onAllAnswered();
}

void QrOrderDialogs::showMessage(OpenDialog &open, const QString &text)
{
    open.message = text;
    if (!open.dialog)
        return;
    if (auto *label = open.dialog->findChild<QLabel *>(QStringLiteral("qrMessage"))) {
        label->setText(text);
        label->setVisible(!text.isEmpty());
    }
}

void QrOrderDialogs::forget(const QString &key, const std::shared_ptr<AcceptProgress> &progress)
{
    if (m_accepts.value(key) == progress)
        m_accepts.remove(key);
}

QCoro::Task<> QrOrderDialogs::accept(std::shared_ptr<OpenDialog> open)
{
    // One accept at a time: a second press while it runs does nothing.
    if (open->busy || !open->dialog)
        co_return;
    open->busy = true;
    open->dialog->setEnabled(false);
    showMessage(*open, QString());
    answer(*open);
    std::shared_ptr<AcceptProgress> progress = m_accepts.value(open->key);
    if (!progress) {
        const QDateTime now = QDateTime::currentDateTime();
        open->order.kotId = kotDateTimeText(now);
        progress = std::make_shared<AcceptProgress>();
        progress->kot = QrOrders::kitchenTicket(open->order, now);
        m_accepts.insert(open->key, progress);
    }
    open->order.kotId = progress->kot.kotId;
    std::optional<QString> failure;
    try {
        QCoro::Task<std::optional<QString>> held = acceptOnService(open, progress);
        failure = co_await std::move(held);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    open->busy = false;
    if (failure) {
        // The dialog stays, saying why, for another press.
        qInfo().noquote() << "QR order not accepted:" << *failure;
        showMessage(*open, *failure);
        if (open->dialog)
            open->dialog->setEnabled(true);
        co_return;
    }
    forget(open->key, progress);
    if (open->dialog)
        open->dialog->accept();
}

QCoro::Task<std::optional<QString>> QrOrderDialogs::acceptOnService(std::shared_ptr<OpenDialog> open,
                                                                    std::shared_ptr<AcceptProgress> progress)
{
    // The ticket first, so the kitchen hears of every order the board holds.
    if (!progress->ticketMade) {
        std::optional<ApiError> failed;
        try {
            co_await KOTService::createKot(progress->kot);
        } catch (const ApiError &error) {
            failed = error;
        }
        if (failed) {
            // Refused, it stored nothing: the next press starts afresh. Unanswered,
            // it may be stored: the next press sends the very same ticket.
            if (answered(*failed))
                forget(open->key, progress);
            co_return reasonOf(*failed);
        }
        progress->ticketMade = true;
    }

    std::optional<ApiError> failed;
    try {
        co_await cubitFor(open->host)->acceptQrOrder(open->order.objectId.value_or(QString()), open->order);
    } catch (const ApiError &error) {
        failed = error;
    }
    if (!failed)
        co_return std::nullopt;
    if (!answered(*failed)) {
        progress->acceptUnanswered = true;
        co_return reasonOf(*failed);
    }
    // An accept whose answer was lost may have gone through: the order is then
    // no longer waiting, and held under this very kotId.
    if (failed->statusCode() == 404 && progress->acceptUnanswered) {
        const std::optional<bool> held = co_await heldUnder(progress->kot.kotId.value_or(QString()));
        if (held == true) {
            fireAndForget(cubitFor(open->host)->getBillingOrders(), QStringLiteral("reload held orders"));
            co_return std::nullopt;
        }
        if (!held)
            co_return reasonOf(*failed);
    }
    progress->acceptUnanswered = false;
    // The next press goes on with the same ticket, unless the kotId is refused
    // as taken a second time: it is then another order's, and a new one is made.
    const bool taken = failed->statusCode() == 409;
    if (taken && progress->refusedAsTaken)
        forget(open->key, progress);
    progress->refusedAsTaken = taken;
    co_return reasonOf(*failed);
}

void QrOrderDialogs::reject(const std::shared_ptr<OpenDialog> &open)
{
    if (open->busy || !open->dialog)
        return;
    open->busy = true;
    m_accepts.remove(open->key);
    answer(*open);
    fireAndForget(cubitFor(open->host)->deleteQrOrder(open->order.objectId.value_or(QString())),
                  QStringLiteral("reject QR order"));
    open->dialog->accept();
}
