#pragma once
// Golden-file checks: what the code produces is compared with a reference checked in under tests/data (the test
// environment names that folder in VESKO_TEST_DATA). On a mismatch or a missing reference, what was produced is
// written beside the reference as NAME.fail, so a deliberate change is reviewed by comparing the two and renaming.
#include <QByteArray>
#include <QString>

namespace vesko::test {

// `relativePath` under tests/data, e.g. "ai/brief-rich.txt".
QString goldenPath(const QString &relativePath);
// The reference's bytes; empty when it is missing.
QByteArray goldenBytes(const QString &relativePath);

// A text reference holds the text and one final line feed. False with the reason in *why otherwise.
bool matchesGolden(const QString &relativePath, const QString &actual, QString *why);
// A JSON reference holds the same JSON value as `actualJson`, written indented; keys, types and values must agree,
// key order and spacing do not count. False with the reason in *why otherwise (also when `actualJson` is no JSON).
bool matchesGoldenJson(const QString &relativePath, const QByteArray &actualJson, QString *why);

} // namespace vesko::test
