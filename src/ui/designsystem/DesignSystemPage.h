#pragma once
// The editing page of one project's brand kit: the brand banner (name, slogan, colours, completeness), the AI
// generation card, then the cards of logos, colours, typography, the live preview, visual direction, voice,
// messages, captures and hashtags. Every control writes into the kit at each keystroke or pick (the store saves on
// its own; only an AI generation saves explicitly) and follows the store's changes without ever resetting the field
// being typed in. A value the store refuses shows the stored value again with the store's message in its card.
// The page keeps identifiers, never pointers across store changes: once the project or its kit is gone it writes
// nothing. Files and drops are read and checked off the main thread; a refused file gets one line in its card.
#include "model/store/PersistentIdentifier.h"
#include "ui/common/ImageIntake.h"

#include <QCoroTask>
#include <QDialog>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QAbstractButton;
class QButtonGroup;
class QGridLayout;
class QLabel;
class QLineEdit;
class QTimer;
QT_END_NAMESPACE

namespace vesko {

class AIService;
class AssetTile;
class BrandKit;
class BrandPreview;
class BrandPreviewSquare;
class ChipListEditor;
class ColorSwatch;
class ContrastRow;
class DSCard;
class MotionPulse;
class DesignSystemGenerations;
class FontField;
class LabeledEditor;
class LogoSlot;
class MiniSwatch;
class ModelContext;
class Project;
class StatusBanner;
class StringListEditor;
class ThemedButton;
struct BrandSuggestion;
struct ChangeSet;
struct WebsiteSnapshot;

struct DesignSystemServices {
    ModelContext *store = nullptr;
    // The website import panel's analyses; none: "Depuis le site" opens nothing.
    AIService *ai = nullptr;
    // Shared by every page of the application; none: generating does nothing.
    DesignSystemGenerations *generations = nullptr;
    // Whether the default AI provider can be used now (read each time the card is drawn); none: not configured.
    std::function<bool()> aiConfigured;
};

class DesignSystemPage : public QWidget {
    Q_OBJECT
public:
    // The project must have a kit (BrandKitEditorView makes sure of it).
    DesignSystemPage(DesignSystemServices services, PersistentIdentifier project, QWidget *parent = nullptr);
    ~DesignSystemPage() override;

    Project *project() const;
    BrandKit *kit() const;

    // The operations of the page.
    void applyWebsiteImport(const BrandSuggestion &suggestion, const WebsiteSnapshot &snapshot);
    // Adds the chosen files that are images, in order, captioned with their names without extension.
    QCoro::Task<> importAssetFiles(QStringList paths);
    // Adds every image among the sources, in order, with an empty caption; false when none could be one.
    bool dropAssets(const QList<ImageIntake::Source> &sources);
    // Appends an asset of kind screenshot; false when the kit is gone or the store refused the bytes.
    bool addAsset(const QByteArray &bytes, const QString &caption);
    void deleteAsset(const QString &assetID);
    void addExtraColor();
    void removeExtraColor(qsizetype index);
    void generateDesignSystem();
    void openWebsiteImport();

    // What the page shows (tests, pictures).
    QString bannerSlogan() const;
    QColor bannerTextColor() const;
    QString completenessText() const;
    DSCard *card(const QString &title) const;
    LogoSlot *logoSlot(int index) const { return m_logos.value(index); }
    ColorSwatch *swatch(int index) const { return m_swatches.value(index); }
    QList<MiniSwatch *> miniSwatches() const { return m_minis; }
    QAbstractButton *addColorButton() const { return m_addColor; }
    ContrastRow *contrastRow() const { return m_contrast; }
    FontField *fontField(int index) const { return m_fonts.value(index); }
    QStringList specimenLines() const;
    QLineEdit *instructionsField() const { return m_instructions; }
    ThemedButton *generateButton() const { return m_generate; }
    QString aiHelpText() const;
    StatusBanner *tipBanner() const { return m_tip; }
    StatusBanner *errorBanner() const { return m_error; }
    bool isGenerating() const;
    // Whether the AI card's sparkles pulse now (while a generation runs and the card is on screen).
    bool isSparklesPulsing() const;
    // True once every asset tile shows its decoded thumbnail (or knows its bytes are no image).
    bool thumbnailsReady() const { return m_decoding.isEmpty(); }
    BrandPreview &preview() const { return *m_preview; }
    QList<AssetTile *> assetTiles() const { return m_tiles; }
    QAbstractButton *addAssetButton() const { return m_addAsset; }
    QDialog *websiteImportSheet() const { return m_websiteSheet; }
    QList<QAbstractButton *> emojiButtons() const;
    StringListEditor *listEditor(const QString &title) const;
    ChipListEditor *chipEditor(const QString &title) const;
    LabeledEditor *labeledEditor(const QString &label) const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The first of `items` whose `name` (a title or the accessible name) reads `wanted`, or null.
    template <typename T, typename Name>
    static T *firstNamed(const QList<T *> &items, const QString &wanted, Name name)
    {
        const auto found = std::find_if(items.begin(), items.end(),
                                        [&](T *item) { return std::invoke(name, item) == wanted; });
        return found == items.end() ? nullptr : *found;
    }

    QWidget *buildAICard();
    DSCard *buildLogos();
    DSCard *buildColors();
    DSCard *buildTypography();
    DSCard *buildPreview();
    DSCard *buildDirection();
    DSCard *buildVoice();
    DSCard *buildMessages();
    DSCard *buildCaptures();
    DSCard *buildHashtags();
    DSCard *addCard(const QString &title, const QString &symbol);

    // Runs a change of the kit or project; a refusal of the store shows in `card` and the fields show what is
    // stored again. False when nothing was written.
    bool write(DSCard *card, const std::function<void(Project &, BrandKit &)> &change);
    void onStoreChange(const ChangeSet &changes);
    void refresh();
    void refreshAICard();
    void refreshCaptures();
    void layoutAssetGrid();
    void schedulePreview();
    void playEntrance();
    void takeLogo(int slot, const QByteArray &bytes);
    QCoro::Task<> applyLogoPalette(QByteArray bytes);
    QCoro::Task<> addDroppedAssets(QList<ImageIntake::Source> sources, bool captionWithName);
    QCoro::Task<> decodeThumbnails(QList<std::pair<QString, QByteArray>> pending);
    void onGenerationFinished(const PersistentIdentifier &kit, const QString &error);

    DesignSystemServices m_services;
    PersistentIdentifier m_project;
    std::optional<PersistentIdentifier> m_kit;
    bool m_appeared = false;
    bool m_justGenerated = false;
    std::optional<QString> m_errorText;
    QString m_lastPrimary;
    QString m_logoSum;
    QString m_signature;
    std::unique_ptr<BrandPreview> m_preview;
    QTimer *m_confirmation;

    QWidget *m_banner = nullptr;
    // The seven blocks in their order of arrival.
    QList<QWidget *> m_blocks;
    QList<DSCard *> m_cards;
    // AI card
    QLabel *m_sparkles = nullptr;
    MotionPulse *m_sparklesPulse = nullptr;
    QLabel *m_aiHelp = nullptr;
    QLineEdit *m_instructions = nullptr;
    ThemedButton *m_generate = nullptr;
    StatusBanner *m_tip = nullptr;
    StatusBanner *m_error = nullptr;
    // identity
    QList<LogoSlot *> m_logos;
    QList<ColorSwatch *> m_swatches;
    QWidget *m_paletteRow = nullptr;
    QList<MiniSwatch *> m_minis;
    QAbstractButton *m_addColor = nullptr;
    ContrastRow *m_contrast = nullptr;
    QList<FontField *> m_fonts;
    QLabel *m_specimenHeadline = nullptr;
    QLabel *m_specimenBody = nullptr;
    QLabel *m_specimenAccent = nullptr;
    BrandPreviewSquare *m_previewSquare = nullptr;
    QList<LabeledEditor *> m_editors;
    // words
    QList<StringListEditor *> m_lists;
    QList<ChipListEditor *> m_chips;
    QButtonGroup *m_emoji = nullptr;
    // captures
    DSCard *m_capturesCard = nullptr;
    QGridLayout *m_assetGrid = nullptr;
    QList<AssetTile *> m_tiles;
    QStringList m_tileIDs;
    QAbstractButton *m_addAsset = nullptr;
    int m_gridColumns = 0;
    // Thumbnails by asset id, decoded once at tile size off the main thread.
    QHash<QString, QImage> m_thumbnails;
    QSet<QString> m_decoding;
    QPointer<QDialog> m_websiteSheet;
    QPointer<QDialog> m_assetChooser;
    quint64 m_paletteRun = 0;
};

} // namespace vesko
