#pragma once
// The design-system page's live preview: the brand's announcement visual at 1080 × 1080, drawn off the main thread
// 0.25 s after the last request. A newer request drops every older result, even one whose drawing had started; the
// image goes only to this object, and nothing arrives after it is gone. Main thread only; the drawer runs on a worker
// with copied values.
#include "render/visual/VisualContent.h"
#include "render/visual/VisualStyle.h"
#include "ui/common/Debounce.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace vesko {

class BrandKit;
class Project;

class BrandPreview : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pause{250};
    using Drawer = std::function<QImage(const VisualStyle &, const VisualContent &)>;

    // The announcement template in the square format, grain included; a null image when it cannot be drawn.
    static QImage drawAnnouncement(const VisualStyle &style, const VisualContent &content);
    // What the preview shows of a project and its kit: its colours, fonts and logo; its name, first slogan (else
    // the tagline, else the name), first value proposition and first call to action.
    static VisualStyle style(const Project &project, const BrandKit &kit);
    static VisualContent content(const Project &project, const BrandKit &kit);

    explicit BrandPreview(Drawer drawer = drawAnnouncement, std::unique_ptr<Debounce> debounce = nullptr,
                          QObject *parent = nullptr);

    void schedule(const VisualStyle &style, const VisualContent &content);
    // The last image drawn; null before the first and after a failed drawing.
    const QImage &image() const { return m_image; }

Q_SIGNALS:
    void imageChanged();

private:
    QCoro::Task<> run(quint64 generation, VisualStyle style, VisualContent content);

    Drawer m_drawer;
    std::unique_ptr<Debounce> m_debounce;
    quint64 m_generation = 0;
    QImage m_image;
};

} // namespace vesko
