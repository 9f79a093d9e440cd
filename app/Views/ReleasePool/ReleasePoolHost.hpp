#pragma once
// What the release-pool pages reach of the application: the lock state, navigation and the
// programme client. The route factory makes the application's own (AppReleasePoolHost); tests
// give theirs. Main thread only.
#include <memory>

#include <QObject>
#include <QString>

#include "Session/AuthSession.hpp"

namespace kovra {

class TesmoClient;

class ReleasePoolHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual AuthSession::State state() const = 0;
    // Navigation without replacing and without route state.
    virtual void go(const QString& path) = 0;
    // The programme client; built once, may be used from any thread.
    virtual std::shared_ptr<TesmoClient> tesmo() const = 0;

    // Navigates only while the wallet is unlocked; otherwise does nothing.
    void goWhenUnlocked(const QString& path);

signals:
    void stateChanged();
};

} // namespace kovra
