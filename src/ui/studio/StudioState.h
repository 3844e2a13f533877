#pragma once
// The state of the visual studio page and its rules, without widgets: which project the page works for, the
// visual's texts, template and format, the working screenshots and the selected one, the brief and the site
// address, the operation under way and the last failure. Setters apply the page's rules (seeding from a project,
// screenshot selection, the template switch after a capture) and say through renderRequested() when the preview
// must be drawn again and whether the thumbnails must follow. The project is kept by identifier: a project
// deleted meanwhile reads as none. Main thread only; nothing here is saved.
#include "ai/AIRequests.h"
#include "ai/PostDraft.h"
#include "model/SocialPlatform.h"
#include "model/store/PersistentIdentifier.h"
#include "render/visual/VisualContent.h"
#include "render/visual/VisualFormat.h"
#include "render/visual/VisualStyle.h"
#include "render/visual/VisualTemplate.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QUuid>
#include <optional>

namespace vesko {

class ModelContext;
class Project;

bool sameContent(const VisualContent &a, const VisualContent &b);

// What the post composer opens with. A fresh identifier for every hand-off.
struct StudioComposerSeed {
    QUuid id;
    PersistentIdentifier project;
    QString title;
    QMap<SocialPlatform, QString> texts;
    QList<AIGeneratedImage> images;
};

class StudioState : public QObject {
    Q_OBJECT
public:
    enum class Working { writing, capturing, fullPost };
    enum class Field {
        project = 0x1,
        content = 0x2,
        visualTemplate = 0x4,
        format = 0x8,
        screenshots = 0x10,
        brief = 0x20,
        siteURL = 0x40,
        working = 0x80,
        error = 0x100,
    };
    Q_DECLARE_FLAGS(Fields, Field)

    static QString templateTitle(VisualTemplate visualTemplate);
    static QString formatLabel(VisualFormat format);

    // `store` must outlive the state.
    explicit StudioState(ModelContext &store, QObject *parent = nullptr);

    ModelContext &store() const { return m_store; }
    // Every project, earliest created first.
    QList<PersistentIdentifier> projects() const;
    Project *project() const;
    const std::optional<PersistentIdentifier> &projectID() const { return m_project; }
    const VisualContent &content() const { return m_content; }
    VisualTemplate visualTemplate() const { return m_template; }
    VisualFormat format() const { return m_format; }
    const QList<QByteArray> &screenshots() const { return m_screenshots; }
    int selectedShot() const { return m_selectedShot; }
    const QString &brief() const { return m_brief; }
    const QString &siteURL() const { return m_siteURL; }
    std::optional<Working> working() const { return m_working; }
    const std::optional<QString> &error() const { return m_error; }

    // The page comes on screen: picks the earliest project when none is chosen, seeds from it and asks for a
    // render (a first choice counts as a change of project).
    void appear();
    // A change of project replaces texts, screenshots and site address with the new project's.
    void setProject(const std::optional<PersistentIdentifier> &project);
    // Loads the project's texts, screenshots and site address; without `reset`, only into what is empty.
    void applyProject(bool reset);

    void setContent(const VisualContent &content);
    void setTemplate(VisualTemplate visualTemplate);
    void setFormat(VisualFormat format);
    void setBrief(const QString &brief);
    void setSiteURL(const QString &siteURL);

    // Screenshots. A selection past the end means that none is used.
    void selectShot(int index);
    // The selection stays on the same screenshot when one before it goes, else moves to the new last one.
    void removeScreenshot(int index);
    // A capture's images go after the others, the first of them selected; the announcement becomes the desktop
    // product template, which shows them.
    void appendCaptured(const QList<QByteArray> &images);
    // Imported files: the last one is selected (the last item when none was added).
    void appendImported(const QList<QByteArray> &images);
    // Dropped files: the selection does not move.
    void appendDropped(const QList<QByteArray> &images);

    // Operations: starting one clears the last failure.
    void begin(Working working);
    void finish();
    void fail(const QString &message);
    // A failure outside the operations (an import, an export): shown without touching what runs.
    void report(const QString &message);

    // The brand style of every rendering for `project` (none without a project); the selected screenshot when the
    // selection is in range.
    std::optional<VisualStyle> makeStyle() const;
    static std::optional<VisualStyle> makeStyle(const Project *project, const QList<QByteArray> &screenshots,
                                                int selectedShot);

    // The AI buttons: a usable default provider, a brief of at least one character, nothing under way.
    static bool aiActionsEnabled(bool defaultProviderUsable, const QString &brief, std::optional<Working> working);
    bool aiActionsEnabled(bool defaultProviderUsable) const;
    // "Capturer" and Return in the address field: an address that normalises, nothing under way.
    bool canCapture() const;
    // The device templates draw a made-up screen without a screenshot: the page says so.
    bool showsCaptureWarning() const;

    // The post text of a visual: headline, subtext and call to action, the empty ones left out, a blank line apart.
    static QString postText(const VisualContent &content);
    // The text of each of the five platforms from a draft: its first variant of exactly that raw value, else the
    // copy's subtext.
    static QMap<SocialPlatform, QString> fullPostTexts(const PostDraft &draft, const VisualContent &copy);
    // "Créer une publication": the visual's texts as the post, the JPEG as its one image.
    static StudioComposerSeed postSeed(const PersistentIdentifier &project, const VisualContent &content,
                                       const QByteArray &jpeg);
    // The file name proposed for a PNG: the project's name made safe for a file name, " - ", the template's raw
    // value and ".png"; "VeskoDesk" stands in for a missing or unusable name.
    static QString exportFileName(const std::optional<QString> &projectName, VisualTemplate visualTemplate);

Q_SIGNALS:
    void changed(vesko::StudioState::Fields fields);
    void renderRequested(bool refreshThumbnails);

private:
    void screenshotsEdited(int previousCount, int previousSelection);

    ModelContext &m_store;
    std::optional<PersistentIdentifier> m_project;
    VisualContent m_content;
    VisualTemplate m_template = VisualTemplate::announcement;
    VisualFormat m_format = VisualFormat::portrait;
    QList<QByteArray> m_screenshots;
    int m_selectedShot = 0;
    QString m_brief;
    QString m_siteURL;
    std::optional<Working> m_working;
    std::optional<QString> m_error;
};

} // namespace vesko

Q_DECLARE_OPERATORS_FOR_FLAGS(vesko::StudioState::Fields)
