/*
 * Keeps m_entries, the stack of pages and loaders, in step with the QStackedWidget that shows the
 * pages. A named push builds its page first, then adds an entry with its own Completion, calls
 * showTop and waits on that Completion. Removing an entry queues its Completion and result in
 * m_finished, and deliverFinished resumes the waiting coroutines later from the event loop. Code
 * that adds or removes entries must finish with showTop, which picks the current page, shows or
 * hides loaders and emits topChanged.
 */
#include "ui/app/navigator.h"

#include <QAbstractButton>
#include <QDebug>
#include <QKeyEvent>
#include <QStackedWidget>

#include "core/support/globalservices.h"
#include "ui/controls/bottomsheetloader.h"
#include "ui/controls/modaldialog.h"
#include "ui/controls/snackbarhost.h"

const QString Navigator::kBottomSheetLoaderRoute = QStringLiteral("(bottom sheet loader)");

// One pending push: resumes the coroutine that awaits the page's result.
class Navigator::Completion
{
public:
    // Only the first call counts. The result is stored and the waiter taken out of m_waiter before
    // resume(), because that runs the waiting coroutine at once, inside this call.
    void complete(std::any result)
    {
        if (m_done)
            return;
        m_done = true;
        m_result = std::move(result);
        if (auto waiter = std::exchange(m_waiter, {}))
            waiter.resume();
    }

    // Holds a plain pointer: the pushing coroutine keeps the completion alive,
    // and GCC 12 may destroy an awaiter temporary twice.
    struct Awaiter
    {
        Completion *completion;
        bool await_ready() const noexcept { return completion->m_done; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { completion->m_waiter = waiter; }
        std::any await_resume() { return std::move(completion->m_result); }
    };

private:
    bool m_done = false;
    std::any m_result;
    std::coroutine_handle<> m_waiter;
};

Navigator::Navigator(QStackedWidget *pages, SnackBarHost *snackBars, RouteTable routes, QObject *parent)
    : QObject(parent)
    , m_pages(pages)
    , m_snackBars(snackBars)
    , m_routes(std::move(routes))
{
    Q_ASSERT(pages);
    // Dialogs cover the page they were opened from.
    pages->setProperty(ModalDialog::kPageStackProperty, true);
    // Escape that no widget of the page took reaches the window last.
    pages->window()->installEventFilter(this);
}

Navigator::~Navigator()
{
    if (m_key)
        m_key->detach(this);
    // Qt drops queued calls to a destroyed object, so results still in m_finished are handed over
    // here or would be lost.
    deliverFinished();
    // Whoever still waits on a page learns it closed without a value; owners
    // that went with the window see their guards fall.
    const std::vector<Entry> entries = std::move(m_entries);
    // Goes from the top page down, over a local list: a coroutine resumed here finds the stack
    // already empty.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        entry->completion->complete({});
}

Navigator *Navigator::of(GlobalServices &services)
{
    // Null while the key has no context, or has one that is not a Navigator.
    return dynamic_cast<Navigator *>(services.navigatorKey.currentContext());
}

void Navigator::attachTo(NavigatorKey &key)
{
    if (m_key)
        m_key->detach(this);
    m_key = &key;
    key.attach(this);
}

QCoro::Task<std::any> Navigator::pushNamed(QString name, std::any argument)
{
    QWidget *page = buildPage(name, argument);
    auto completion = pushEntry(std::move(name), std::move(argument), page, false);
    showTop();
    co_return co_await Completion::Awaiter{completion.get()};
}

QCoro::Task<std::any> Navigator::pushReplacementNamed(QString name, std::any argument)
{
    // Built before removeTop, so a route that throws leaves the present page in place.
    QWidget *page = buildPage(name, argument);
    if (!m_entries.empty())
        removeTop({});
    auto completion = pushEntry(std::move(name), std::move(argument), page, false);
    showTop();
    co_return co_await Completion::Awaiter{completion.get()};
}

QCoro::Task<std::any> Navigator::pushNamedAndRemoveUntil(QString name, std::any argument, RoutePredicate predicate)
{
    QWidget *page = buildPage(name, argument);
    // With A, B, C on the stack and a predicate true for A, C goes and then B, each completing
    // without a value. Unlike popUntil, this loop may empty the stack, since a new page follows at
    // once.
    while (!m_entries.empty() && !predicate(m_entries.back().info))
        removeTop({});
    auto completion = pushEntry(std::move(name), std::move(argument), page, false);
    showTop();
    co_return co_await Completion::Awaiter{completion.get()};
}

QCoro::Task<std::any> Navigator::push(QWidget *page, QString name)
{
    auto completion = pushEntry(std::move(name), {}, page, false);
    showTop();
    co_return co_await Completion::Awaiter{completion.get()};
}

void Navigator::pop(std::any result)
{
    if (!canPop()) {
        qWarning() << "Navigator: nothing to pop above" << routeNames();
        return;
    }
    removeTop(std::move(result));
    showTop();
}

void Navigator::popUntil(const RoutePredicate &predicate)
{
    bool changed = false;
    while (canPop() && !predicate(m_entries.back().info)) {
        removeTop({});
        changed = true;
    }
    // However many entries went, topChanged is emitted once, and not at all when none did.
    if (changed)
        showTop();
}

QWidget *Navigator::topPage() const
{
    // Also null when the page was deleted elsewhere, because the entry holds it in a QPointer.
    return m_entries.empty() ? nullptr : m_entries.back().widget.data();
}

QStringList Navigator::routeNames() const
{
    QStringList names;
    for (const Entry &entry : m_entries)
        names.append(entry.info.name);
    return names;
}

void Navigator::showSnackBar(SnackBarKind kind, const QString &text)
{
    if (m_snackBars)
        m_snackBars->enqueue(kind, text);
}

void Navigator::showBottomSheetLoader()
{
    auto *loader = new BottomSheetLoader(m_pages);
    pushEntry(kBottomSheetLoaderRoute, {}, loader, true);
    showTop();
}

void Navigator::closeBottomSheetLoader()
{
    // Closes a loader only while it is the top entry; one with a page pushed over it stays on the
    // stack, hidden.
    if (m_entries.empty() || !m_entries.back().isLoader)
        return;
    removeTop({});
    showTop();
}

// Clicks the button instead of calling pop, so the page's own handler decides what going back
// means. Gives false, leaving the key unhandled, under a loader, under an open dialog or without a
// visible, enabled button.
bool Navigator::goBack()
{
    QWidget *page = topPage();
    if (!page || (!m_entries.empty() && m_entries.back().isLoader))
        return false;
    if (ModalDialog::isOpenOver(m_pages->window()))
        return false;
    const auto buttons = page->findChildren<QAbstractButton *>(QStringLiteral("backButton"));
    for (QAbstractButton *button : buttons) {
        if (button->isVisible() && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return false;
}

bool Navigator::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched == m_pages->window()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && goBack())
            return true;
    }
    return QObject::eventFilter(watched, event);
}

QWidget *Navigator::buildPage(const QString &name, const std::any &argument) const
{
    try {
        return m_routes.build(name, argument);
    } catch (const RouteError &error) {
        // Logged before it is thrown on, since a caller that drops the task would not see the
        // exception.
        qWarning().noquote() << "Navigator: cannot open" << name << "-" << error.what();
        throw;
    }
}

std::shared_ptr<Navigator::Completion> Navigator::pushEntry(QString name, std::any argument, QWidget *page,
                                                            bool isLoader)
{
    Q_ASSERT(page);
    // A loader stays out of the stacked widget, so it can lie over the current page instead of
    // replacing it.
    if (!isLoader)
        m_pages->addWidget(page);
    auto completion = std::make_shared<Completion>();
    m_entries.push_back({{std::move(name), std::move(argument), page}, page, isLoader, completion});
    return completion;
}

// Needs a stack that is not empty, and leaves showTop to the caller, so several entries can go
// before the display is settled.
void Navigator::removeTop(std::any result)
{
    Entry entry = std::move(m_entries.back());
    m_entries.pop_back();
    if (QWidget *widget = entry.widget) {
        widget->hide();
        if (!entry.isLoader)
            m_pages->removeWidget(widget);
        // Deletion waits for the event loop, as the pop may come from a handler of this very page,
        // which is still running.
        widget->deleteLater();
    }
    finishLater(std::move(entry.completion), std::move(result));
}

void Navigator::finishLater(std::shared_ptr<Completion> completion, std::any result)
{
    // Awaiters resume from the event loop, once the stack is settled, so that
    // they may navigate again.
    m_finished.push_back({std::move(completion), std::move(result)});
    // Only the first item schedules a delivery: three entries removed in a row by popUntil share
    // one queued call.
    if (m_finished.size() == 1)
        QMetaObject::invokeMethod(this, &Navigator::deliverFinished, Qt::QueuedConnection);
}

void Navigator::deliverFinished()
{
    // Swapped out first, so a resumed coroutine that navigates again fills a fresh list, with its
    // own queued call, and does not alter the one being walked.
    auto finished = std::exchange(m_finished, {});
    for (auto &[completion, result] : finished)
        completion->complete(std::move(result));
}

void Navigator::showTop()
{
    // Ends one past the highest page that is no loader. For page, loader, page, loader it goes
    // from 4 to 3: entry 2 becomes current, the loader at 3 is shown and the one at 1 is hidden.
    std::size_t topPage = m_entries.size();
    while (topPage > 0 && m_entries[topPage - 1].isLoader)
        --topPage;
    if (topPage > 0)
        m_pages->setCurrentWidget(m_entries[topPage - 1].widget);

    // Loaders above the top page cover it; those under a later page are hidden.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries[i];
        if (!entry.isLoader || !entry.widget)
            continue;
        if (i >= topPage) {
            entry.widget->show();
            entry.widget->raise();
        } else {
            entry.widget->hide();
        }
    }
    if (m_snackBars)
        m_snackBars->dockAgain();
    Q_EMIT topChanged();
}
