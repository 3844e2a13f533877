/*
 * Compares produced text or JSON with reference files under the folder named by VESKO_TEST_DATA.
 * Both checks open the reference themselves, and on a mismatch or a missing file they hand off to
 * refuse. It writes the produced bytes beside the reference as a .fail file and fills *why. Text
 * is compared byte for byte after one line feed is appended. JSON is parsed on both sides and the
 * parsed documents are compared.
 */
#include "support/Golden.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

namespace vesko::test {

namespace {

// Always returns false, so callers can return its result directly. The .fail file is written even
// when the reference is missing, and a failed open only skips that write.
bool refuse(const QString &path, bool found, const QByteArray &produced, QString *why)
{
    QFile fail(path + u".fail"_s);
    if (fail.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail.write(produced);
    *why = found ? u"differs from "_s + path + u" (see .fail beside it)"_s : u"missing reference "_s + path;
    return false;
}

} // namespace

QString goldenPath(const QString &relativePath)
{
    return QDir(qEnvironmentVariable("VESKO_TEST_DATA")).filePath(relativePath);
}

QByteArray goldenBytes(const QString &relativePath)
{
    QFile reference(goldenPath(relativePath));
    if (!reference.open(QIODevice::ReadOnly))
        return {};
    return reference.readAll();
}

bool matchesGolden(const QString &relativePath, const QString &actual, QString *why)
{
    const QString path = goldenPath(relativePath);
    QFile reference(path);
    const bool found = reference.open(QIODevice::ReadOnly);
    // The reference holds one final line feed, so an actual text "abc" must match file bytes
    // "abc\n" exactly.
    const QByteArray produced = (actual + u'\n').toUtf8();
    if (found && reference.readAll() == produced)
        return true;
    return refuse(path, found, produced, why);
}

bool matchesGoldenJson(const QString &relativePath, const QByteArray &actualJson, QString *why)
{
    QJsonParseError parseError;
    const QJsonDocument actual = QJsonDocument::fromJson(actualJson, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *why = u"the produced text is no JSON ("_s + parseError.errorString() + u"): "_s
               + QString::fromUtf8(actualJson);
        return false;
    }
    const QString path = goldenPath(relativePath);
    QFile reference(path);
    const bool found = reference.open(QIODevice::ReadOnly);
    // Comparing parsed documents makes key order and spacing irrelevant.
    if (found && QJsonDocument::fromJson(reference.readAll()) == actual)
        return true;
    // The .fail copy is the re-serialised indented JSON, not the input bytes, so it already has
    // the layout a reference is expected to have.
    return refuse(path, found, actual.toJson(QJsonDocument::Indented), why);
}

} // namespace vesko::test
