/*
 * Answers the org.freedesktop.Notifications methods as Qt slots and keeps what Notify was passed
 * in a public vector, while the capabilities it advertises are a public field that a test can
 * change before they are asked for.
 */
#pragma once
// A small notification service for tests on a private bus: records every Notify call and numbers
// the notifications from 41 on.
#include <vector>

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace kovra::test {

class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString app, icon, summary, body;
        uint replaces;
        QStringList actions;
        int timeout;
    };
    std::vector<Call> calls;
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions")};

public slots:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int timeout)
    {
        calls.push_back({app, icon, summary, body, replaces, actions, timeout});
        // The call is stored before the id is worked out, so the first gives 1 + 40 = 41; a call
        // that replaces another also gets a new id.
        return static_cast<uint>(calls.size()) + 40;
    }
    QString GetServerInformation(QString& vendor, QString& version, QString& spec)
    {
        vendor = "kovra-test";
        version = "1";
        spec = "1.2";
        return "fake";
    }
};

} // namespace kovra::test
