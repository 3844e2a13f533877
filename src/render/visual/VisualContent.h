#pragma once
// The texts of one still visual. Any of them may be empty; the templates leave out what is empty.
#include <QString>

namespace vesko {

struct VisualContent {
    QString eyebrow;
    QString headline;
    QString subtext;
    QString stat;
    QString callToAction;
};

} // namespace vesko
