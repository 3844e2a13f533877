#pragma once
// A table of provider answers and the check of what generateText made of one: the text it read, or the provider
// error it failed with.
#include "ai/AIProviderError.h"
#include "support/StartedTask.h"

#include <QJsonObject>
#include <QString>
#include <QTest>

namespace vesko::test {

inline void addProviderReplyColumns()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("text");  // when it succeeds
    QTest::addColumn<int>("errorKind"); // -1 when it succeeds
    QTest::addColumn<QString>("errorText");
}

// Compares the outcome with the current row's text, error kind and error text.
inline void checkProviderReply(const StartedTask<QString> &outcome)
{
    QFETCH(QString, text);
    QFETCH(int, errorKind);
    QFETCH(QString, errorText);

    QVERIFY(outcome.isDone());
    if (errorKind < 0) {
        QCOMPARE(outcome.result(), std::optional(text));
        return;
    }
    const auto error = outcome.errorAs<AIProviderError>();
    QVERIFY2(error, qPrintable(outcome.errorMessage()));
    QCOMPARE(int(error->kind()), errorKind);
    QCOMPARE(error->text(), errorText);
}

} // namespace vesko::test
