#pragma once
// Answers a test scripts ahead of a fake API's own: the next request whose "METHOD /path" starts with a queued
// "METHOD /prefix" takes that answer, or, when the answer was kept for the fake, is answered by the fake as usual.
#include "support/FakeResponse.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace vesko::test {

class QueuedAnswers {
public:
    // `answer` nothing: the matching request keeps the fake's own answer.
    void queue(const QByteArray &method, const QString &pathPrefix, std::optional<FakeResponse> answer)
    {
        m_queued.append({QString::fromLatin1(method) + u' ' + pathPrefix, std::move(answer)});
    }

    // Takes the first queued entry matching `method` and `path`; its answer, or nothing for the fake's own.
    std::optional<FakeResponse> take(const QByteArray &method, const QString &path)
    {
        const QString key = QString::fromLatin1(method) + u' ' + path;
        for (qsizetype i = 0; i < m_queued.size(); ++i) {
            if (key.startsWith(m_queued[i].first))
                return m_queued.takeAt(i).second;
        }
        return std::nullopt;
    }

private:
    QList<std::pair<QString, std::optional<FakeResponse>>> m_queued; // "METHOD /prefix", answer
};

} // namespace vesko::test
