#pragma once
// Small pieces of hand-written JSON for the storyboard types, where QJsonDocument cannot be exact: unsigned 64-bit
// integers are written and read from their text instead of through a double.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <initializer_list>
#include <optional>

namespace vesko::jsontext {

// A JSON string literal, quotes included.
QByteArray quoted(const QString &text);
// The shortest text that reads back as the same double; "null" for NaN and infinities, which JSON cannot hold.
QByteArray number(double value);
// The literal text of the value at a path of object keys in a JSON document (the last one when a key repeats),
// or empty when there is none or the text is malformed before it is reached.
QByteArray memberText(QByteArrayView json, std::initializer_list<QByteArrayView> path);
// The value of a literal made only of decimal digits that fits in 64 unsigned bits; nothing otherwise.
std::optional<quint64> unsignedInteger(QByteArrayView literal);

} // namespace vesko::jsontext
