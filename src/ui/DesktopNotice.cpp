/*
 * Sends notices to the desktop notification service over the session bus and runs the caller's
 * handler when the user takes the notice's action. The first Show subscribes to the service's
 * ActionInvoked and NotificationClosed signals; each Show then calls Notify asynchronously and
 * stores the id in the reply. Passing that id back makes the next Show replace a notice still up,
 * and a closed notice clears it so the next Show makes a new one.
 */
#include "DesktopNotice.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace mw {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// Expiry timeout passed to Notify, in milliseconds.
constexpr int kExpireMs = 10000;

}  // namespace

DesktopNotice::DesktopNotice(QString appName, QObject* parent)
    : QObject(parent), m_appName(std::move(appName)) {}

void DesktopNotice::Show(const QString& summary, const QString& body, const QString& actionCaption,
                         std::function<void()> onAction) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    if (!m_listening) {
        // Any sender: the service is known by its name, its signals by its unique name.
        bus.connect(QString(), kPath, kInterface, "ActionInvoked", this,
                    SLOT(ActionInvoked(uint, QString)));
        bus.connect(QString(), kPath, kInterface, "NotificationClosed", this,
                    SLOT(Closed(uint, uint)));
        m_listening = true;
    }
    // Replaced before the call, so an action on a replaced notice, which keeps its id, runs the
    // newest handler.
    m_onAction = std::move(onAction);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    // Actions go as key and caption pairs; "default" is the key the service sends when the notice
    // body is clicked.
    const QStringList actions = {"default", actionCaption, kActionKey, actionCaption};
    // Notify's arguments in order: app name, id to replace (0 for a new notice), icon, summary,
    // body, actions, hints, expiry.
    call << m_appName << m_id.value_or(0u) << QStringLiteral("org.mediawizard.MediaWizard")
         << summary << body << actions << QVariantMap{} << kExpireMs;
    // The reply is waited for without holding the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* done) {
                const QDBusPendingReply<uint> reply = *done;
                if (!reply.isError()) {
                    // On error the old id stays, so the next Show still tries to replace that
                    // notice.
                    m_id = reply.value();
                }
                done->deleteLater();
            });
}

void DesktopNotice::ActionInvoked(uint id, const QString& key) {
    // An empty m_id matches no id, so actions arriving before the first reply are ignored.
    if (m_id != id || (key != kActionKey && key != "default") || !m_onAction) {
        return;
    }
    m_onAction();
}

void DesktopNotice::Closed(uint id, uint) {
    if (m_id == id) {
        m_id.reset();
    }
}

}  // namespace mw
