/*
 * Holds the small factories every settings page uses, plus the single path from a control to the
 * settings file. Labels colour themselves through a lambda tied to Theme::changed with the label
 * as context, so the connection ends with the label. keepChoice asks Settings::keepChoice, then
 * either hides the section's banner or fills it with the refusal and calls the control's restore
 * callback.
 */
#include "ui/settings/SettingsKit.h"

#include "model/Settings.h"
#include "ui/settings/Divided.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/StatusBanner.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko::SettingsKit {

QLabel *label(const QString &text, qreal pixelSize, QFont::Weight weight, ColorToken token, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::systemFont(pixelSize, weight));
    // The lambda holds the token, not a colour, so each scheme change looks the token up again.
    const auto apply = [label, token] { setLabelColor(label, themeColor(token)); };
    apply();
    // The label is the connection's context, so no recolouring is attempted once it is deleted.
    QObject::connect(&Theme::instance(), &Theme::changed, label, apply);
    return label;
}

QLabel *wrappingLabel(const QString &text, qreal pixelSize, QFont::Weight weight, ColorToken token, QWidget *parent)
{
    QLabel *made = label(text, pixelSize, weight, token, parent);
    made->setWordWrap(true);
    return made;
}

void setLabelColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

CardFrame *dividedCard(const QList<QWidget *> &views, QWidget *parent, int padding)
{
    auto *card = new CardFrame(padding, false, parent);
    card->contentLayout()->addWidget(new Divided(views, card));
    return card;
}

SectionLabel *sectionLabel(const QString &text, QWidget *parent)
{
    auto *label = new SectionLabel(text, std::nullopt, parent);
    label->alignWithCards();
    return label;
}

QVBoxLayout *pageColumn(QWidget *page)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    return column;
}

StatusBanner *errorBanner(QWidget *parent)
{
    // Built with empty text and hidden; keepChoice fills and shows it on the first refusal.
    auto *banner = new StatusBanner(QString(), u"exclamationmark.triangle.fill"_s, StatusBanner::Tint::red, parent);
    banner->hide();
    return banner;
}

bool keepChoice(Settings &settings, const QString &key, const std::optional<QVariant> &value, StatusBanner *banner,
                const std::function<void()> &restore)
{
    // No string back means the file kept the value; a string is the refusal to show.
    const std::optional<QString> refused = settings.keepChoice(key, value);
    if (!refused) {
        banner->hide();
        return true;
    }
    banner->show(*refused, u"exclamationmark.triangle.fill"_s, StatusBanner::Tint::red);
    // An empty callback is allowed: the refusal is still shown, and the control is simply left as
    // it is.
    if (restore)
        restore();
    return false;
}

} // namespace vesko::SettingsKit
