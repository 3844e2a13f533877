#pragma once
// A place in a text, in UTF-16 code units (QString indices): where an entity was found.
#include <QtGlobal>

namespace vesko {

struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    // Ranges that only touch do not intersect.
    bool intersects(const TextRange &other) const { return location < other.end() && other.location < end(); }
    friend bool operator==(const TextRange &, const TextRange &) = default;
};

} // namespace vesko
