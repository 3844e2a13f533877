#pragma once
// Strict reading of the JSON records that the backend and the networks send back. A required member that is
// absent, null or of another type throws DecodingError naming it by its path ("pages[0].access_token"); an
// optional member may be absent or null but not of another type. Members not asked for are ignored.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesko {

class JsonFields {
public:
    // `path` names the object in error texts; empty for the top level.
    explicit JsonFields(QJsonObject object, QString path = {});
    // The body as a JSON object; throws DecodingError when it is not one.
    static JsonFields parse(const QByteArray &body);

    const QJsonObject &object() const { return m_object; }

    QString text(const QString &key) const;
    std::optional<QString> optionalText(const QString &key) const;
    // A whole number: a JSON number without fraction, within 64 bits.
    qint64 integer(const QString &key) const;
    std::optional<qint64> optionalInteger(const QString &key) const;
    double number(const QString &key) const;
    std::optional<double> optionalNumber(const QString &key) const;
    JsonFields object(const QString &key) const;
    std::optional<JsonFields> optionalObject(const QString &key) const;
    // A list of objects; an empty list is a list.
    QList<JsonFields> objects(const QString &key) const;
    std::optional<QStringList> optionalTexts(const QString &key) const;

private:
    // The member, or nothing when it is absent or null.
    std::optional<QJsonValue> member(const QString &key) const;
    QJsonValue required(const QString &key) const;
    [[noreturn]] void wrongType(const QString &key, const QString &expected) const;
    QString pathOf(const QString &key) const;

    QJsonObject m_object;
    QString m_path;
};

} // namespace vesko
