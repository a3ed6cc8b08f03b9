/*
 * Starts a dbus-daemon of the tests' own and points DBUS_SESSION_BUS_ADDRESS at it, then answers
 * on that bus as the desktop notification service, recording each Notify call in Received.
 * PrivateSessionBus has to exist before anything connects to the session bus, because the address
 * is set only from its construction on. NotificationStandIn opens its own named connection,
 * exports its public slots and then takes the service name. The tests drive the other direction
 * through InvokeAction and CloseNotification, which emit the ActionInvoked and NotificationClosed
 * signals that clients of the service listen for.
 */
#include "NotificationStandIn.h"

#include <signal.h>

#include <QDBusMessage>
#include <cstdio>
#include <cstdlib>

namespace mw::test {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kConnection = "notification-stand-in";

}  // namespace

PrivateSessionBus::PrivateSessionBus() {
    // The daemon forks away and tells its address and process number.
    FILE* daemon = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    if (!daemon) {
        return;
    }
    char address[512] = {};
    char pid[32] = {};
    const bool told =
        std::fgets(address, sizeof address, daemon) && std::fgets(pid, sizeof pid, daemon);
    pclose(daemon);
    if (!told) {
        return;
    }
    std::string line(address);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1);
    // atoi stops at the newline, so "4321\n" gives 4321.
    m_pid = std::atoi(pid);
}

PrivateSessionBus::~PrivateSessionBus() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
    }
}

NotificationStandIn::NotificationStandIn()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection)) {
    // The && means the service name is only requested once the object has been exported.
    m_registered = m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
                   m_bus.registerService(kService);
}

NotificationStandIn::~NotificationStandIn() {
    m_bus.unregisterService(kService);
    m_bus.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(kConnection);
}

uint NotificationStandIn::Notify(const QString& app, uint replaces, const QString& icon,
                                 const QString& summary, const QString& body,
                                 const QStringList& actions, const QVariantMap&, int expire) {
    // New ids count up from the number received, so the third new notice gets 3. A notice
    // replacing id 2 keeps 2 but is still appended as a new entry.
    const uint id = replaces != 0 ? replaces : static_cast<uint>(Received.size()) + 1;
    Received.push_back({id, app, replaces, icon, summary, body, actions, expire});
    return id;
}

QStringList NotificationStandIn::GetCapabilities() {
    return {"actions", "body"};
}

void NotificationStandIn::CloseNotification(uint id) {
    QDBusMessage closed = QDBusMessage::createSignal(kPath, kService, "NotificationClosed");
    closed << id << 3u;
    m_bus.send(closed);
}

void NotificationStandIn::InvokeAction(uint id, const QString& key) {
    QDBusMessage invoked = QDBusMessage::createSignal(kPath, kService, "ActionInvoked");
    invoked << id << key;
    m_bus.send(invoked);
}

}  // namespace mw::test
