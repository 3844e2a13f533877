#include "ui/theme/DesktopColorScheme.h"

#include <QDBusMessage>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QString kNamespace = u"org.freedesktop.appearance"_s;
const QString kKey = u"color-scheme"_s;

// The portal's Read wraps the value in one or two variants depending on its version.
QVariant unwrap(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

DesktopColorScheme::DesktopColorScheme(QDBusConnection bus, QString service, QObject *parent)
    : QObject(parent)
{
    if (!bus.isConnected())
        return;
    // Any sender of the portal's path and interface: the portal may hand its name over between processes.
    // The slot is found by its parameter types, so QDBusVariant must be known before the first connection.
    qRegisterMetaType<QDBusVariant>();
    bus.connect(QString(), portalPath, settingsInterface, u"SettingChanged"_s, this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(service, portalPath, settingsInterface, u"Read"_s);
    call << kNamespace << kKey;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    bool ok = false;
    const uint value = unwrap(reply.arguments().constFirst()).toUInt(&ok);
    if (ok)
        m_current = fromPortalValue(value);
}

std::optional<ColorScheme> DesktopColorScheme::fromPortalValue(uint value)
{
    if (value == 1)
        return ColorScheme::dark;
    if (value == 2)
        return ColorScheme::light;
    return std::nullopt;
}

void DesktopColorScheme::onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    if (nameSpace != kNamespace || key != kKey)
        return;
    bool ok = false;
    const uint raw = unwrap(value.variant()).toUInt(&ok);
    setCurrent(ok ? fromPortalValue(raw) : std::nullopt);
}

void DesktopColorScheme::setCurrent(std::optional<ColorScheme> scheme)
{
    if (scheme == m_current)
        return;
    m_current = scheme;
    Q_EMIT changed();
}

} // namespace vesko
