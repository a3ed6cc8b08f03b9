#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace mw {

// A notice on the desktop through the notification service of the session bus
// (org.freedesktop.Notifications). Its one action, also taken when the notice itself is
// clicked, runs the handler given with it. Without a service the notice is dropped.
class DesktopNotice : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kActionKey = "open-folder";

    // appName: the program's name the desktop shows with the notice.
    explicit DesktopNotice(QString appName, QObject* parent = nullptr);

    // Replaces the notice shown before, if it is still up.
    void Show(const QString& summary, const QString& body, const QString& actionCaption,
              std::function<void()> onAction);

private slots:
    void ActionInvoked(uint id, const QString& key);
    void Closed(uint id, uint reason);

private:
    QString m_appName;
    std::optional<uint> m_id;
    std::function<void()> m_onAction;
    bool m_listening = false;
};

}  // namespace mw
