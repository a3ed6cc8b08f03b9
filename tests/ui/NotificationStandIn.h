#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <string>
#include <vector>

namespace mw::test {

// A session bus of the tests' own (dbus-daemon), so that no notice reaches the desktop of
// whoever runs them: DBUS_SESSION_BUS_ADDRESS names it from construction on.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool Running() const { return m_pid > 0; }

private:
    int m_pid = 0;
};

// Stands in for the desktop's notification service on the session bus, on a connection of
// its own, and keeps the notices it was sent.
class NotificationStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        uint Id = 0;
        QString App;
        uint Replaces = 0;
        QString Icon;
        QString Summary;
        QString Body;
        QStringList Actions;
        int Expire = 0;
    };

    NotificationStandIn();
    ~NotificationStandIn() override;

    // Whether it holds the service's name.
    bool Registered() const { return m_registered; }
    // Tells the clients that the user chose an action of a notice.
    void InvokeAction(uint id, const QString& key);

    std::vector<Notice> Received;

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int expire);
    QStringList GetCapabilities();
    void CloseNotification(uint id);

private:
    QDBusConnection m_bus;
    bool m_registered = false;
};

}  // namespace mw::test
