#pragma once
// Shared pieces of the assistant store's tests: a Paris calendar in French, moments written as Paris wall times,
// an environment with a fixed clock and an instant sleeper, and the one place that builds the AI service (its
// constructor is the only thing here that follows the AI layer's shape).
#include "ai/AIService.h"
#include "assistant/AssistantEnvironment.h"
#include "assistant/CalendarContext.h"
#include "model/Post.h"
#include "model/Project.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTimeZone>

#include <memory>

namespace vesko::test {

inline CalendarContext parisCalendar()
{
    return CalendarContext(QStringLiteral("Europe/Paris"), QStringLiteral("fr_FR"));
}

// "2026-03-02 09:00" as a Paris wall time; the first of two repeated times.
inline QDateTime paris(const QString &text)
{
    const QDateTime local = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    const CalendarContext calendar = parisCalendar();
    const std::optional<QDateTime> day = calendar.dateFromDay(local.date().year(), local.date().month(),
                                                              local.date().day());
    return calendar.atTimeOfDay(*day, local.time().hour(), local.time().minute(), 0).value_or(QDateTime());
}

// "2026-03-05 18:00+01": a moment as Paris shows it, with its offset.
inline QString parisText(const QDateTime &moment)
{
    const QDateTime local = moment.toTimeZone(QTimeZone("Europe/Paris"));
    const int hours = local.offsetFromUtc() / 3600;
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + (hours < 0 ? u'-' : u'+')
           + QString::number(std::abs(hours)).rightJustified(2, u'0');
}

// A fixed clock that a test may move, an instant sleeper, a French language name and a fixed random sequence.
struct TestEnvironment {
    std::shared_ptr<QDateTime> clock = std::make_shared<QDateTime>();

    AssistantEnvironment make() const
    {
        AssistantEnvironment env;
        const auto now = clock;
        env.now = [now] { return *now; };
        env.calendar = [] { return parisCalendar(); };
        env.languageName = [] { return QStringLiteral("français"); };
        env.sleep = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
        env.random = [](quint32) { return 0u; };
        return env;
    }
};

// The AI service of a test, sending through the proxy-less manager to `baseUrl` for every kind.
// The manager lives for the whole test program, so every service made here can rely on it.
inline std::unique_ptr<AIService> makeAIService(SecretStore &keys, Settings &settings, const QUrl &baseUrl)
{
    static QNetworkAccessManager *const network = [] {
        auto *manager = new QNetworkAccessManager;
        manager->setProxy(QNetworkProxy::NoProxy);
        return manager;
    }();
    auto service = std::make_unique<AIService>(keys, settings, *network);
    for (const AIProviderKind kind : AIProviderKinds::allCases())
        service->setBaseURL(kind, baseUrl);
    return service;
}

} // namespace vesko::test
