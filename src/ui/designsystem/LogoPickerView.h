#pragma once
// The control that gives a new brand its logo: a 96 × 96 tile that takes a dropped image file or opens a file
// chooser when clicked, the logo's five dominant colours as swatches, and the four brand colours it suggests
// (`paletteFound`). The logo bytes are kept exactly as read from the file. Unreadable files and bytes that are not
// an image change nothing, silently. A file above 25 MB or an image above 32 megapixels is refused before it is read
// (only its size and its header are looked at), with a line that says why.
#include "ui/designsystem/LogoPalette.h"

#include <QWidget>

#include <optional>

QT_BEGIN_NAMESPACE
class QLabel;
class QHBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class ThemedButton;

class LogoPickerView : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 maxFileBytes = 25LL * 1024 * 1024;
    static constexpr qint64 maxPixels = 32'000'000;

    LogoPickerView(QString fallbackEmoji, QColor tint, QWidget *parent = nullptr);

    const std::optional<QByteArray> &logo() const { return m_logo; }
    // Shows a logo the owner already holds: its swatches at once, no palette reported.
    void setLogo(std::optional<QByteArray> logo);
    void setFallbackEmoji(const QString &emoji);
    void setTint(const QColor &tint);
    const QStringList &swatches() const { return m_swatches; }

    // Reads the file; when it holds an image, takes it, shows its swatches and reports its brand colours. False
    // when nothing changed.
    bool loadFile(const QString &path);
    // Why the last file was refused; empty once a logo is taken or removed.
    QString refusal() const { return m_refusal; }
    void removeLogo();
    // Opens the file chooser (window-modal).
    void chooseFile();

Q_SIGNALS:
    void logoChanged(const std::optional<QByteArray> &logo);
    void paletteFound(const vesko::LogoPalette::BrandColors &colors);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void refresh();

    QString m_emoji;
    QColor m_tint;
    std::optional<QByteArray> m_logo;
    QStringList m_swatches;
    QString m_refusal;
    bool m_targeted = false;

    QWidget *m_tile;
    QLabel *m_help;
    QLabel *m_kicker;
    ThemedButton *m_choose;
    ThemedButton *m_remove;
    QWidget *m_swatchRow;
};

} // namespace vesko
