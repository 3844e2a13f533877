/*
 * Matches OAuth callback URLs to pending waits keyed by their "state" value. waitForCallback()
 * registers a wait and suspends until deliver() hands it a matching URL. It also ends on a
 * timeout, on withdraw(), on a newer wait for the same state, or on the registry's destruction,
 * and in those cases it yields no URL. finish() removes the entry before ending the wait.
 */
#include "publishing/platforms/HandoffRegistry.h"

#include "publishing/platforms/OAuthHandoff.h"

#include <QCoroSignal>
#include <QTimer>

namespace vesko {

void HandoffWait::end(std::optional<QUrl> url)
{
    // Ending is one-shot: a later end, with or without a URL, neither replaces the first result
    // nor emits again.
    if (m_ended)
        return;
    m_ended = true;
    m_url = std::move(url);
    Q_EMIT ended();
}

namespace {

const QString kStateItem = QStringLiteral("state");

std::optional<QString> stateOf(const QUrl &url)
{
    if (url.scheme() != QLatin1String("vesko"))
        return std::nullopt;
    const std::optional<QString> state = OAuthHandoff::queryItemValue(kStateItem, OAuthHandoff::queryItems(url));
    if (!state || state->isEmpty())
        return std::nullopt;
    return state;
}

} // namespace

HandoffRegistry::~HandoffRegistry()
{
    // The map is emptied before any wait ends, so code woken by an end finds no entries left to
    // finish.
    const auto waits = std::exchange(m_waits, {});
    for (const auto &[state, wait] : waits) {
        if (wait)
            wait->end(std::nullopt);
    }
}

QCoro::Task<std::optional<QUrl>> HandoffRegistry::waitForCallback(QString state, std::chrono::milliseconds timeout)
{
    // A wait already pending for this state ends first, with no URL.
    finish(state, std::nullopt);
    // The wait belongs to this coroutine, not to the registry: it must outlive the registry's end, which ends it.
    QPointer<HandoffWait> wait = new HandoffWait();
    m_waits[state] = wait;
    QPointer<HandoffRegistry> self(this);
    // The timer uses the wait as its context, so it is dropped if the wait is deleted first. The
    // registry is checked separately because it may be gone by then.
    QTimer::singleShot(timeout, wait, [self, state]() {
        if (self)
            self->finish(state, std::nullopt);
    });
    co_await qCoro(wait.data(), &HandoffWait::ended);
    std::optional<QUrl> url;
    // The wait may already be deleted, in which case the result is no URL.
    if (wait) {
        url = wait->url();
        wait->deleteLater();
    }
    co_return url;
}

void HandoffRegistry::withdraw(const QString &state)
{
    finish(state, std::nullopt);
}

bool HandoffRegistry::isWaiting(const QString &state) const
{
    const auto it = m_waits.find(state);
    return it != m_waits.end() && it->second && !it->second->hasEnded();
}

bool HandoffRegistry::deliver(const QUrl &url)
{
    const std::optional<QString> state = stateOf(url);
    // Only a vesko-scheme URL whose state has a live, unended wait is taken. Anything else returns
    // false, so the caller can handle the URL another way.
    if (!state || !isWaiting(*state))
        return false;
    finish(*state, url);
    Q_EMIT callbackTaken();
    return true;
}

bool HandoffRegistry::carriesState(const QUrl &url)
{
    return stateOf(url).has_value();
}

void HandoffRegistry::finish(const QString &state, std::optional<QUrl> url)
{
    const auto it = m_waits.find(state);
    if (it == m_waits.end())
        return;
    QPointer<HandoffWait> wait = it->second;
    m_waits.erase(it);
    if (wait)
        wait->end(std::move(url));
}

} // namespace vesko
