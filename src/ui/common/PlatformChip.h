#pragma once
// A platform as a toggle chip: its symbol and display name on a capsule, drawn filled while `isOn`. A click only
// emits clicked(); the owner decides what changes and calls setOn().
#include "model/SocialPlatform.h"

#include <QAbstractButton>

namespace vesko {

// The platform's colour, or the ink colour when the brand colour would not show on the canvas (X's black on a dark
// canvas).
QColor platformTint(SocialPlatform platform);

class PlatformChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlatformChip(SocialPlatform platform, bool isOn = false, QWidget *parent = nullptr);

    SocialPlatform platform() const { return m_platform; }
    bool isOn() const { return m_on; }
    void setOn(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SocialPlatform m_platform;
    bool m_on;
};

} // namespace vesko
