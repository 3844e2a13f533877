#pragma once
// Small readers of the free texts of a visual: a stat such as "+25%" or "1 234,5 €" as a number the video can count
// up, a rating such as "4,8/5" or "★ 4.7" for the stars of the app store template, and a features text as at most
// three lines. None fails: what they cannot read stays text. Plain values; any thread.
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace vesko {

struct RenderStatValue {
    QString original; // the text trimmed
    QString prefix;
    QString suffix;
    qint64 scaledValue = 0; // the number's digits as one integer (12.5 gives 125)
    int decimals = 0;       // how many of those digits are decimals, at most 6
    QString decimalSeparator = QStringLiteral(",");
    std::optional<QString> groupSeparator;
    bool isAnimatable = false;

    explicit RenderStatValue(const QString &text);

    // The text at `progress` (0…1) of a count-up from zero: the original text once progress reaches 1 or for a
    // value that cannot be animated; progress below 0 or not a number reads as 0.
    QString countUpText(double progress) const;
};

// A rating from 0 to 5 and its label ("9.2/10" gives 4.6 and "9.2"); nothing when the text is no rating.
std::optional<std::pair<double, QString>> parseStarRating(const QString &text);

// The features text split at "·", ";", "|", line breaks and "•", trimmed, empty pieces dropped; four or more
// pieces give the first two and the rest joined with " · ".
QStringList splitFeatureTexts(const QString &text);

} // namespace vesko
