/*
 * Puts a test's own objects behind the global navigator key, where screens and services look for
 * them: either a context that only records, or a real navigator over a separate window.
 */
#include "recordingnavigatorcontext.h"

#include <QStackedWidget>

#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "ui/app/navigator.h"
#include "ui/app/servicemessages.h"

RecordingNavigatorContext::RecordingNavigatorContext()
{
    locator().globalServices().navigatorKey.attach(this);
    // As the window does once it is built.
    showServiceMessages();
}

RecordingNavigatorContext::~RecordingNavigatorContext()
{
    locator().globalServices().navigatorKey.detach(this);
}

RecordingNavigator::RecordingNavigator() = default;

RecordingNavigator::~RecordingNavigator()
{
    // The navigator works on the stacked widget through a raw pointer, so it has to go first.
    m_navigator.reset();
    m_pages.reset();
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): only the lambda inside is a coroutine
void RecordingNavigator::start(QWidget *page, const QString &name)
{
    m_pages = std::make_unique<QStackedWidget>();
    m_pages->resize(1100, 900);
    m_navigator = std::make_unique<Navigator>(m_pages.get(), nullptr, m_routes);
    m_navigator->attachTo(locator().globalServices().navigatorKey);
    showServiceMessages();
    // The task is passed as a parameter so that it lives in the coroutine's own frame; a capture
    // would be gone with the temporary lambda at the first suspension. start() doesn't wait for
    // the page's result.
    fireAndForget(
        [](QCoro::Task<std::any> shown) -> QCoro::Task<> { co_await std::move(shown); }(m_navigator->push(page, name)),
        QStringLiteral("first page"));
    m_pages->show();
}
