#pragma once
// The panel that fills a brand from its own website: the address, the analysis in stages (the site read off
// screen with three captures, then the AI's suggestion, or the site's own colours when no AI provider can be used
// or the AI fails), the captures (full form), the suggestion's preview and "Appliquer ce design system", which
// hands the suggestion and its snapshot to the owner. Errors show as a French line in the panel.
//
// The analyzer belongs to the panel: closing the panel abandons the import (its browser is torn down) and the
// import touches nothing once the panel is gone.
#include "ai/BrandSuggestion.h"
#include "ai/WebsiteSnapshot.h"
#include "ai/website/WebsiteBrandAnalyzer.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QHBoxLayout;
class QLabel;
class QLineEdit;
QT_END_NAMESPACE

namespace vesko {

class AIService;
class Pill;
class StageTracker;
class SuggestionPreview;
class ThemedButton;

class WebsiteImportView : public QWidget {
    Q_OBJECT
public:
    using OnApply = std::function<void(const BrandSuggestion &, const WebsiteSnapshot &)>;
    using Stage = WebsiteBrandAnalyzer::Stage;

    // `ai` must outlive the panel.
    WebsiteImportView(AIService &ai, QString initialURL, bool compact, OnApply onApply, QWidget *parent = nullptr);
    ~WebsiteImportView() override;

    // Tests shorten the analyzer's waits and the pause between capture and analysis.
    void setTiming(WebsiteBrandAnalyzer::Timing timing, std::chrono::milliseconds pause);

    bool isBusy() const { return m_stage && *m_stage != Stage::done; }
    bool isAIAvailable() const;
    std::optional<Stage> stage() const { return m_stage; }
    const std::optional<BrandSuggestion> &suggestion() const { return m_suggestion; }
    const std::optional<WebsiteSnapshot> &snapshot() const { return m_snapshot; }
    std::optional<QString> error() const { return m_error; }
    QLineEdit *addressField() const { return m_address; }
    ThemedButton *analyzeButton() const { return m_analyze; }
    ThemedButton *applyButton() const { return m_apply; }
    StageTracker *tracker() const { return m_tracker; }
    SuggestionPreview *preview() const { return m_preview; }
    int thumbnailCount() const;

public Q_SLOTS:
    void startImport();
    void apply();

Q_SIGNALS:
    // Every change of stage, suggestion or error.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> runImport(QUrl url);
    void setStage(std::optional<Stage> stage);
    void refresh();
    void showThumbnails();

    AIService &m_ai;
    bool m_compact;
    bool m_readerPrepared = false;
    OnApply m_onApply;
    WebsiteBrandAnalyzer::Timing m_timing;
    std::chrono::milliseconds m_pause{300};
    std::optional<Stage> m_stage;
    std::optional<WebsiteSnapshot> m_snapshot;
    std::optional<BrandSuggestion> m_suggestion;
    std::optional<QString> m_error;
    QPointer<WebsiteBrandAnalyzer> m_analyzer;
    quint64 m_run = 0; // a newer start makes an older run's results stale

    Pill *m_noAI;
    QLineEdit *m_address;
    ThemedButton *m_analyze;
    StageTracker *m_tracker;
    QWidget *m_thumbnails;
    SuggestionPreview *m_preview;
    QWidget *m_applyRow;
    ThemedButton *m_apply;
    QLabel *m_errorLabel;
};

} // namespace vesko
