#pragma once
// The project profile form: what the AI is told about a brand. A completeness ring, "Ce que fait le projet",
// "Offre et points forts", optionally "Clients visés", "Pays principal" and "Site web", and, when an import panel
// is plugged in, "Remplir depuis mon site". The editor holds the values its owner gives it and reports each edit;
// the owner decides where they live (a new project's sheet, or the project itself).
#include <QWidget>

#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class ProgressRing;
class ThemedButton;
struct BrandSuggestion;
struct WebsiteSnapshot;

class ProjectProfileEditor : public QWidget {
    Q_OBJECT
public:
    // Applies a suggestion once its panel has one; the panel calls it with the suggestion and the snapshot.
    using ApplyImport = std::function<void(const BrandSuggestion &, const WebsiteSnapshot &)>;
    // Makes the website import panel, compact, opened on `initialURL`. The panel takes the focus when it opens (its
    // focus proxy, when it has one, says which of its fields).
    using ImportPanelFactory = std::function<QWidget *(QString initialURL, ApplyImport onApply)>;

    struct Values {
        QString summary;
        QString offering;
        QString market;
        QString websiteURL;
        std::optional<QString> audience; // absent: no audience row
    };

    // An empty market is filled with the default market at once (and reported as an edit).
    explicit ProjectProfileEditor(Values values, QWidget *parent = nullptr);

    Values values() const;
    void setImportPanelFactory(ImportPanelFactory factory);
    bool isImportOpen() const { return m_importPanel != nullptr; }
    void setImportOpen(bool open);

    static const QStringList &markets();
    // The region's flag, a space and its name in the user's language (the code when it has none).
    static QString countryLabel(const QString &code);
    // The user's region, "FR" when the locale has none.
    static QString defaultMarket();
    static double completeness(const Values &values);
    double completeness() const { return completeness(values()); }
    QString statusText() const;

    // The editor's part of an import: non-empty summary, offering and audience replace the fields, the website
    // takes the analysed address, the panel closes; then `imported` is emitted.
    void applyImport(const BrandSuggestion &suggestion, const WebsiteSnapshot &snapshot);

    QPlainTextEdit *summaryField() const { return m_summary; }
    QPlainTextEdit *offeringField() const { return m_offering; }
    QPlainTextEdit *audienceField() const { return m_audience; }
    QComboBox *marketField() const { return m_market; }
    QLineEdit *websiteField() const { return m_website; }
    ThemedButton *importButton() const { return m_importButton; }

Q_SIGNALS:
    void edited();
    void imported(const vesko::BrandSuggestion &suggestion, const vesko::WebsiteSnapshot &snapshot);

private:
    void refresh();
    void setMarket(const QString &code);

    ImportPanelFactory m_importFactory;
    QWidget *m_importPanel = nullptr;
    QVBoxLayout *m_layout;
    ProgressRing *m_ring;
    QLabel *m_status;
    ThemedButton *m_importButton;
    QPlainTextEdit *m_summary;
    QPlainTextEdit *m_offering;
    QPlainTextEdit *m_audience = nullptr;
    QComboBox *m_market;
    QLineEdit *m_website;
    QString m_otherMarket; // a stored code outside the list, kept until the user picks one
};

} // namespace vesko
