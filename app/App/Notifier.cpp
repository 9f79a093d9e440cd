#include "App/Notifier.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

namespace kovra {

Notifier::Notifier(std::optional<QDBusConnection> bus, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
{
}

QDBusConnection& Notifier::bus()
{
    if (!bus_) bus_ = QDBusConnection::sessionBus();
    return *bus_;
}

void Notifier::listen()
{
    if (listening_ || !bus().isConnected()) return; // no session bus: show() drops every notification
    listening_ = true;
    // Only the notification service itself is heard: another program on the bus cannot click.
    bus_->connect(service, path, interface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    bus_->connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint)));
}

void Notifier::show(const QString& title, const QString& body, bool opensUpdates, bool opensAnnouncements)
{
    Flags flags{opensUpdates, opensAnnouncements};
    // Clicks and closes concern only notifications this process posted, so the signals are heard
    // from before the first is posted, not from the start (each subscription waits for the bus).
    listen();
    if (markup_) {
        post(title, body, flags);
        return;
    }
    // Whether the service reads markup in bodies decides whether texts are escaped.
    QDBusMessage ask = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, title, body, flags](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                QDBusPendingReply<QStringList> reply = *finished;
                if (reply.isError()) { // no service: nothing is shown
                    emit settled(false);
                    return;
                }
                markup_ = reply.value().contains(QStringLiteral("body-markup"));
                post(title, body, flags);
            });
}

void Notifier::post(const QString& title, const QString& body, Flags flags)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("kovra"));
    call << QStringLiteral("Kovra") << uint(0) << QString() << title << (*markup_ ? body.toHtmlEscaped() : body)
         << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, flags](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) { // the service refused: nothing is shown
            emit settled(false);
            return;
        }
        flags_[reply.value()] = flags;
        emit settled(true);
    });
}

void Notifier::actionInvoked(uint id, const QString&)
{
    auto it = flags_.find(id);
    if (it == flags_.end()) return; // another application's notification
    Flags flags = it->second;
    // Actions touch the window and the model: run them from the event loop, updates first.
    QPointer<Notifier> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, flags] {
            if (!self) return;
            if (flags.opensUpdates && self->onOpenUpdates) self->onOpenUpdates();
            if (flags.opensAnnouncements && self->onOpenAnnouncements) self->onOpenAnnouncements();
        },
        Qt::QueuedConnection);
}

void Notifier::notificationClosed(uint id, uint) { flags_.erase(id); }

} // namespace kovra
