#pragma once
// The guide's project step: the profile the AI prompts use (with the website import when an AI service is there),
// the identity (logo, emoji, name, tagline, colour) and a live preview of the project's badge. "Créer le projet"
// creates and saves the project with its brand kit, marks the step and continues; a failed save removes what was
// inserted, says why in the step, and marks nothing. "Continuer" (while projects exist) goes on with the guide's
// project, or the oldest one.
#include "ai/BrandSuggestion.h"
#include "model/store/PersistentIdentifier.h"
#include "ui/designsystem/LogoPalette.h"
#include "ui/onboarding/OnboardingFlowView.h"
#include "ui/theme/Spring.h"

#include <QWidget>

#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QPushButton;
QT_END_NAMESPACE

namespace vesko {

class ColorDots;
class LogoPickerView;
class ProjectProfileEditor;
struct WebsiteSnapshot;

// The badge as it will look: emoji on a wash of the colour, name, tagline, and a dot of the colour. A new colour
// blends in with the given spring while the card is shown.
class ProjectPreviewCard : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal colorAmount READ colorAmount WRITE setColorAmount)
public:
    explicit ProjectPreviewCard(QWidget *parent = nullptr);
    void setValues(const QString &name, const QString &tagline, const QString &emoji, const QString &colorHex,
                   Spring colorSpring = Spring::app);
    // The colour drawn now: on its way from the one shown before to the last one asked.
    QColor shownColor() const;
    qreal colorAmount() const { return m_colorAmount; }
    void setColorAmount(qreal amount);
    // What the card reads, placeholders included.
    QString nameText() const;
    QString taglineText() const;
    QString emojiText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    QString m_tagline;
    QString m_emoji;
    QString m_colorHex;
    QColor m_fromColor;
    qreal m_colorAmount = 1;
};

class ProjectStepView : public QWidget {
    Q_OBJECT
public:
    // `current`: the guide's project so far; `created` sets it.
    ProjectStepView(OnboardingServices services, std::optional<PersistentIdentifier> current,
                    std::function<void(PersistentIdentifier)> created, std::function<void()> onContinue,
                    std::function<void()> onBack, QWidget *parent = nullptr);

    // The name an import takes from a page title: what comes before the first |, –, —, - or :, trimmed.
    static QString nameFromTitle(const QString &title);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *taglineField() const { return m_tagline; }
    QLineEdit *emojiField() const { return m_emoji; }
    QPushButton *createButton() const { return m_create; }
    QPushButton *continueButton() const { return m_continue; }
    ProjectProfileEditor *profileEditor() const { return m_profile; }
    LogoPickerView *logoPicker() const { return m_logo; }
    ColorDots *colorDots() const { return m_dots; }
    ProjectPreviewCard *preview() const { return m_preview; }
    QLabel *importedLabel() const { return m_imported; }
    QString errorText() const;
    QString colorHex() const { return m_colorHex; }
    // A tapped swatch: the ring and the preview follow with the quick spring.
    void setColorHex(const QString &hex);
    // What an applied website import does to the identity.
    void applyImport(const BrandSuggestion &suggestion, const WebsiteSnapshot &snapshot);
    void applyPalette(const LogoPalette::BrandColors &palette);
    void createProject();

private:
    void refresh();
    // Sets the colour and moves the swatches' ring and the preview to it with `spring`.
    void moveToColor(const QString &hex, Spring spring);

    OnboardingServices m_services;
    std::optional<PersistentIdentifier> m_current;
    std::function<void(PersistentIdentifier)> m_created;
    std::function<void()> m_onContinue;
    QString m_colorHex = QStringLiteral("5B5CF6");
    std::optional<QByteArray> m_logoData;
    std::optional<LogoPalette::BrandColors> m_palette;
    std::optional<BrandSuggestion> m_suggestion;
    QLabel *m_existing;
    QWidget *m_existingRow;
    ProjectProfileEditor *m_profile;
    LogoPickerView *m_logo;
    QLabel *m_imported;
    QLineEdit *m_name;
    QLineEdit *m_tagline;
    QLineEdit *m_emoji;
    ColorDots *m_dots;
    ProjectPreviewCard *m_preview;
    QLabel *m_error;
    QPushButton *m_continue;
    QPushButton *m_create;
    bool m_saving = false;
};

} // namespace vesko
