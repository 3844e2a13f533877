#pragma once
// Reading and writing enumerations stored as raw texts. Matching is exact, letter case included.
#include <QString>
#include <QStringView>
#include <optional>
#include <utility>

namespace vesko {

template <typename E, size_t N>
std::optional<E> enumFromRaw(const std::pair<E, const char16_t *> (&table)[N], QStringView raw)
{
    for (const auto &[value, text] : table) {
        if (raw == QStringView(text))
            return value;
    }
    return std::nullopt;
}

template <typename E, size_t N>
QString enumToRaw(const std::pair<E, const char16_t *> (&table)[N], E value)
{
    for (const auto &[candidate, text] : table) {
        if (candidate == value)
            return QString::fromUtf16(text);
    }
    return {};
}

} // namespace vesko
