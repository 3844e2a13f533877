#pragma once
// The sheet that creates a brand: identity (logo, emoji, name, tagline, colour) and profile, optionally filled from
// the brand's website. Nothing reaches the store before "Créer"; then the project and its brand kit are inserted
// together, "project_created" is recorded, `onCreate` gets the new project's identifier and the sheet closes.
// "Annuler" (Escape) leaves the store as it was.
#include "ai/BrandSuggestion.h"
#include "model/store/PersistentIdentifier.h"
#include "ui/designsystem/LogoPalette.h"
#include "ui/projects/ProjectProfileEditor.h"
#include "ui/theme/Spring.h"

#include <QDialog>

#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QLineEdit;
QT_END_NAMESPACE

namespace vesko {

class ColorDots;
class LogoPickerView;
class ModelContext;
class Project;
class ThemedButton;
class UsageEvents;

class NewProjectSheet : public QDialog {
    Q_OBJECT
public:
    // Everything the sheet gathered; `create` turns it into a project.
    struct Draft {
        QString name;
        QString tagline;
        QString emoji = QStringLiteral("✨");
        QString colorHex = QStringLiteral("5B5CF6");
        std::optional<QByteArray> logoData;
        std::optional<LogoPalette::BrandColors> palette;
        ProjectProfileEditor::Values profile;
        std::optional<BrandSuggestion> suggestion;
    };

    // Whose primary colour the kit keeps when the draft holds both a logo palette and a website suggestion.
    enum class PrimaryWhenBoth { suggestion, palette };

    static const QStringList &swatches();
    // The project with its kit, inserted into `store` (not saved: the automatic save writes it).
    static Project *create(ModelContext &store, const Draft &draft,
                           PrimaryWhenBoth primary = PrimaryWhenBoth::suggestion);
    // The first two user-perceived characters, "✨" for an empty text.
    static QString projectEmoji(const QString &typed);

    // `usage` may be null (nothing recorded).
    NewProjectSheet(ModelContext &store, UsageEvents *usage, std::function<void(PersistentIdentifier)> onCreate,
                    QWidget *parent = nullptr);

    void setImportPanelFactory(ProjectProfileEditor::ImportPanelFactory factory);
    const Draft &draft() const { return m_draft; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *taglineField() const { return m_tagline; }
    QLineEdit *emojiField() const { return m_emoji; }
    ThemedButton *createButton() const { return m_create; }
    LogoPickerView *logoPicker() const { return m_logo; }
    ColorDots *colorDots() const { return m_dots; }
    ProjectProfileEditor *profileEditor() const { return m_profile; }
    void setColor(const QString &hex);

public Q_SLOTS:
    void createProject();

private:
    void onImported(const BrandSuggestion &suggestion);
    void refresh();

    ModelContext &m_store;
    UsageEvents *m_usage;
    std::function<void(PersistentIdentifier)> m_onCreate;
    Draft m_draft;

    LogoPickerView *m_logo;
    QLineEdit *m_emoji;
    QLineEdit *m_name;
    QLineEdit *m_tagline;
    ColorDots *m_dots;
    ProjectProfileEditor *m_profile;
    ThemedButton *m_create;
};

// The row of colour dots: the eight swatches and, after them, the current colour when it is none of them. The
// chosen dot is ringed and a little larger; a new choice moves the ring over with the spring while the row is shown.
class ColorDots : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal ringAmount READ ringAmount WRITE setRingAmount)
public:
    explicit ColorDots(QWidget *parent = nullptr);
    // A change mid-motion starts from the dot chosen last and ends on `hex`.
    void setCurrent(const QString &hex, Spring spring = Spring::app);
    QString current() const { return m_current; }
    // The dots shown, in order.
    QStringList shown() const;
    // How far a dot is drawn as the chosen one (its ring and its size): 0 to 1.
    qreal selection(const QString &hex) const;
    qreal ringAmount() const { return m_ringAmount; }
    void setRingAmount(qreal amount);
    QSize sizeHint() const override;

Q_SIGNALS:
    void picked(const QString &hex);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_current;
    QString m_previous; // the dot the ring leaves
    qreal m_ringAmount = 1;
};

} // namespace vesko
