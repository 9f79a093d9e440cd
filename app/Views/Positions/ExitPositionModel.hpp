#pragma once
// The exit of one active position ("/vantri/exit-position/{id}"): the user confirms, the portal is
// asked once to close the position, and the positions list shows after it accepted. A failure
// stays on the page with its sentence; pressing again sends again only after that failure. The
// request is not tied to the page, but a success navigates only while this page is still the route,
// the wallet is unlocked and the account is the one it was sent for.
//
// Main thread only; the request runs on the pool.
#include <optional>
#include <string>

#include <QObject>
#include <QString>

namespace kovra {

class PortalHost;

class ExitPositionModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* failedText = "Failed to exit position.";

    ExitPositionModel(PortalHost& host, QString id, QObject* parent = nullptr);

    // "Close Position #042": the id as the route has it.
    QString title() const;
    bool submitting() const { return submitting_; }
    const QString& error() const { return error_; }

    // "Confirm Exit".
    void exit();
    // "Cancel" and the back arrow.
    void back();

signals:
    void changed();

private:
    void finished(const std::optional<QString>& failure, const QString& startedOn,
                  const std::optional<std::string>& startedFor);

    PortalHost& host_;
    QString id_;
    bool submitting_ = false;
    QString error_;
};

} // namespace kovra
