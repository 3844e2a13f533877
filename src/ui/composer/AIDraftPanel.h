#pragma once
// The box where the user describes a post in a sentence or two and lets the AI write it: a title, one text per
// platform and a visual prompt, then on request an image. Results go straight into the composer's texts
// (ComposerTexts) and, for images, to whoever listens to imageGenerated(). "Générer" waits for the default
// provider to be set up, a brief, a platform and no generation running anywhere (AIService::isGenerating).
// Only the reply to the latest draft request is applied: an older one that arrives late is dropped. Failures show
// as a red line under the panel.
#include "ai/AIRequests.h"
#include "ai/PostDraft.h"
#include "model/SocialPlatform.h"
#include "model/store/PersistentIdentifier.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

QT_BEGIN_NAMESPACE
class QHBoxLayout;
class QLabel;
class QPushButton;
QT_END_NAMESPACE

namespace vesko {

class AIService;
class ComposerTexts;
class FlowLayout;
class GrowingTextEdit;
class MediaTile;
class ModelContext;
class Pill;

class AIDraftPanel : public QWidget {
    Q_OBJECT
public:
    // Every reference must outlive the panel.
    AIDraftPanel(AIService &ai, ModelContext &context, PersistentIdentifier project, ComposerTexts &texts,
                 bool showsImage, QWidget *parent = nullptr);

    void setProject(PersistentIdentifier project);
    void setPlatforms(const QList<SocialPlatform> &platforms);
    // The images of the post, shown as thumbnails under the visual prompt.
    void setImages(const QList<AIGeneratedImage> &images);

    bool canGenerateDraft() const;
    bool canGenerateImage() const;
    static bool hasImageProvider(const AIService &ai);

    // The generate button's action (also Return in the brief field); does nothing while it is disabled.
    void generateDraft();
    void generateImage();

    GrowingTextEdit *briefField() const { return m_brief; }
    GrowingTextEdit *imagePromptField() const { return m_imagePrompt; }
    QPushButton *generateButton() const { return m_generate; }
    QPushButton *imageButton() const { return m_imageButton; }
    QPushButton *connectButton() const { return m_connect; }
    QString error() const { return m_errorText; }
    const std::optional<PostDraft> &lastDraft() const { return m_lastDraft; }
    QStringList hashtagChips() const;

Q_SIGNALS:
    void connectAIRequested();
    void imageGenerated(const vesko::AIGeneratedImage &image);
    void removeImageRequested(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> runDraft(quint64 request, QString brief, QList<SocialPlatform> platforms);
    QCoro::Task<> runImage(QString prompt);
    void setError(const QString &message);
    void refreshState();
    void showDraft();

    AIService &m_ai;
    ModelContext &m_context;
    PersistentIdentifier m_project;
    ComposerTexts &m_texts;
    bool m_showsImage;
    QList<SocialPlatform> m_platforms;
    QList<AIGeneratedImage> m_images;
    std::optional<PostDraft> m_lastDraft;
    quint64 m_latestDraft = 0;
    bool m_generatingImage = false;
    QString m_errorText;

    QLabel *m_sparkles;
    Pill *m_providerPill;
    QPushButton *m_connect;
    GrowingTextEdit *m_brief;
    QPushButton *m_generate;
    QWidget *m_draftBlock;
    QWidget *m_chips;
    FlowLayout *m_chipLayout;
    QWidget *m_visual;
    GrowingTextEdit *m_imagePrompt;
    QPushButton *m_imageButton;
    QWidget *m_thumbs;
    QHBoxLayout *m_thumbRow;
    QLabel *m_error;
};

} // namespace vesko
