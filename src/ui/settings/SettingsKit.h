#pragma once
// Small building blocks the settings pages share: a card holding a divided group of rows, wrapping plain-text
// labels in a theme colour that follow the scheme, the page column (16 px between items), and the one way a section
// keeps a choice of the user's in the settings file.
#include "ui/theme/Theme.h"

#include <QList>
#include <QVariant>
#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QLabel;
class QVBoxLayout;
class QWidget;
QT_END_NAMESPACE

namespace vesko {

class CardFrame;
class SectionLabel;
class Settings;
class StatusBanner;

namespace SettingsKit {

// A plain-text label in `token` that keeps its colour when the scheme changes.
QLabel *label(const QString &text, qreal pixelSize, QFont::Weight weight, ColorToken token, QWidget *parent);
// The same, wrapping over as many lines as it needs.
QLabel *wrappingLabel(const QString &text, qreal pixelSize, QFont::Weight weight, ColorToken token, QWidget *parent);
// Recolours a label made above with another token.
void setLabelColor(QLabel *label, const QColor &color);
// A card (inset `padding`) holding `views` in a divided list.
CardFrame *dividedCard(const QList<QWidget *> &views, QWidget *parent, int padding = 16);
// A section label starting where the faces of the cards below it start.
SectionLabel *sectionLabel(const QString &text, QWidget *parent);
// The column of a section's page.
QVBoxLayout *pageColumn(QWidget *page);
// A red banner for the refusals of a section's controls, hidden until one comes.
StatusBanner *errorBanner(QWidget *parent);
// Keeps a choice of the user's in the settings file, confirmed (Settings::keepChoice; no value: the key removed).
// Refused, `banner` says the refusal (the file named, with its French reason) and `restore` puts the control back
// to what is stored, through its silent setter so that nothing is written again; kept, the banner goes. True when
// the file holds the choice.
bool keepChoice(Settings &settings, const QString &key, const std::optional<QVariant> &value, StatusBanner *banner,
                const std::function<void()> &restore);

} // namespace SettingsKit
} // namespace vesko
