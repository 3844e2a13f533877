#pragma once
// The control that gives a new brand its logo: a 96 × 96 tile that takes a dropped image file or opens a file
// chooser when clicked, the logo's five dominant colours as swatches, and the four brand colours it suggests
// (`paletteFound`). The logo bytes are kept exactly as read from the file. Unreadable files, bytes that are not an
// image and files above the image caps change nothing, silently. Chosen and dropped files are read, checked and
// their colours found off the main thread.
#include "ui/designsystem/LogoPalette.h"

#include <QCoroTask>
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
    LogoPickerView(QString fallbackEmoji, QColor tint, QWidget *parent = nullptr);

    const std::optional<QByteArray> &logo() const { return m_logo; }
    // Shows a logo the owner already holds: its swatches at once, no palette reported.
    void setLogo(std::optional<QByteArray> logo);
    void setFallbackEmoji(const QString &emoji);
    void setTint(const QColor &tint);
    const QStringList &swatches() const { return m_swatches; }

    // Reads the file; when it holds an image, takes it, shows its swatches and reports its brand colours. False
    // when nothing changed. Synchronous (the caps bound its cost); the chooser and drops use loadFileLater.
    bool loadFile(const QString &path);
    // The same off the main thread; nothing happens once the view is gone.
    QCoro::Task<> loadFileLater(QString path);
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
    void take(const QByteArray &bytes, QStringList swatches, std::optional<LogoPalette::BrandColors> colors);
    void refresh();

    QString m_emoji;
    QColor m_tint;
    std::optional<QByteArray> m_logo;
    QStringList m_swatches;
    bool m_targeted = false;

    QWidget *m_tile;
    QLabel *m_help;
    QLabel *m_kicker;
    ThemedButton *m_choose;
    ThemedButton *m_remove;
    QWidget *m_swatchRow;
};

} // namespace vesko
