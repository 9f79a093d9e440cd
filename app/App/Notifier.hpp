#pragma once
// Desktop notifications over the freedesktop notification service (org.freedesktop.Notifications
// on the session bus). A click on a notification opens the app-updates page or the portal's
// announcements panel, as the notification was marked when shown. No service, or one that
// refuses: nothing is shown and nothing is reported.
#include <functional>
#include <map>
#include <optional>

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace kovra {

class Notifier : public QObject {
    Q_OBJECT
public:
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";
    static constexpr const char* interface = "org.freedesktop.Notifications";

    // Without a bus given, the session bus, taken at the first notification (it need not be
    // connected before then).
    explicit Notifier(std::optional<QDBusConnection> bus = std::nullopt, QObject* parent = nullptr);

    // Returns at once; the notification is posted when the service answers.
    void show(const QString& title, const QString& body, bool opensUpdates, bool opensAnnouncements);

    std::function<void()> onOpenUpdates = [] {};
    std::function<void()> onOpenAnnouncements = [] {};

    // Notifications shown by this process and not yet closed.
    std::size_t pending() const { return flags_.size(); }

signals:
    // A show() has ended: posted, or dropped because there was no service or it refused.
    void settled(bool shown);

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    struct Flags {
        bool opensUpdates = false;
        bool opensAnnouncements = false;
    };
    QDBusConnection& bus();
    void listen();
    void post(const QString& title, const QString& body, Flags flags);

    std::optional<QDBusConnection> bus_;
    bool listening_ = false;
    std::optional<bool> markup_;
    // The service knows a notification only by its number; what a click opens is kept here.
    std::map<uint, Flags> flags_;
};

} // namespace kovra
