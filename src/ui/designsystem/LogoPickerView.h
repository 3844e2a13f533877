#pragma once
// The control that gives a new brand its logo: a 96 × 96 tile that takes a dropped image file or opens a file
// chooser when clicked, the logo's five dominant colours as swatches, and the four brand colours it suggests
// (`paletteFound`). The logo bytes are kept exactly as read from the file. Files are read, checked and their colours
// taken off the main thread; only the latest choice counts: a file whose check ends after another file was chosen,
// or after the logo was removed or replaced, or after the view is gone, changes nothing. Unreadable files and bytes
// that are not an image change nothing, silently. A file above 25 MB is refused before it is read and an image above
// 32 megapixels before it is decoded (from its header), each with a line that says why. A logo taken grows in from
// 80 % with a fade, a removed one shrinks and fades out; a logo the owner sets shows at once.
#include "ui/common/ImageIntake.h"
#include "ui/designsystem/LogoPalette.h"

#include <QCoroTask>
#include <QImage>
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
    static constexpr qint64 maxFileBytes = ImageIntake::maxImageBytes;
    static constexpr qint64 maxPixels = ImageIntake::maxPixels;

    LogoPickerView(QString fallbackEmoji, QColor tint, QWidget *parent = nullptr);

    const std::optional<QByteArray> &logo() const { return m_logo; }
    // Shows a logo the owner already holds: its swatches at once, no palette reported.
    void setLogo(std::optional<QByteArray> logo);
    void setFallbackEmoji(const QString &emoji);
    void setTint(const QColor &tint);
    const QStringList &swatches() const { return m_swatches; }

    // Reads the file off the main thread; when it holds an image, takes it, shows its swatches and reports its brand
    // colours. fileChecked() tells when its check ends, unless a newer choice came first.
    void loadFile(const QString &path);
    // Why the last file was refused; empty once a logo is taken or removed.
    QString refusal() const { return m_refusal; }
    void removeLogo();
    // Opens the file chooser (window-modal).
    void chooseFile();

Q_SIGNALS:
    void logoChanged(const std::optional<QByteArray> &logo);
    void paletteFound(const vesko::LogoPalette::BrandColors &colors);
    // The latest chosen file was checked: taken, or refused (with or without a line).
    void fileChecked(bool taken);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QCoro::Task<> readFile(QString path);
    void refresh();

    QString m_emoji;
    QColor m_tint;
    std::optional<QByteArray> m_logo;
    QImage m_logoImage; // decoded once per logo
    QStringList m_swatches;
    QString m_refusal;
    bool m_targeted = false;
    // Counts the choices (files, removals, logos set): a file's check applies only while it is still the latest.
    quint64 m_choice = 0;

    QWidget *m_tile;
    QWidget *m_image; // the logo over the tile: a logo taken or removed moves alone
    QLabel *m_help;
    QLabel *m_kicker;
    ThemedButton *m_choose;
    ThemedButton *m_remove;
    QWidget *m_swatchRow;
};

} // namespace vesko
