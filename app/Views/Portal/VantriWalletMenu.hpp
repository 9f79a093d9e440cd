#pragma once
// The portal's wallet menu: a capsule with a green dot, the shortened wallet address and a
// chevron; pressing it opens a small popup under it with "Copy address" ("Copied!" for 1.2 s
// after a copy), "Settings" and "Change Wallet". A click outside closes the popup, and so do the
// two navigation entries, which navigate only while the wallet is unlocked. Shown by the portal's
// top bar and by the portal access notices.
#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QPointer>
#include <QString>

#include "App/Timers.hpp"

namespace kovra {

class PortalHost;

class VantriWalletMenu : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds copiedFor{1200};
    static constexpr double popupWidth = 200;

    VantriWalletMenu(PortalHost& host, const QString& walletAddress, TimerSource& timers = TimerSource::main(),
                     QWidget* parent = nullptr);
    ~VantriWalletMenu() override;

    // "—" for no address, else the wallet's one short form (WalletTokens::shortAddress), the same
    // as the wallet's own pill shows.
    static QString shortAddress(const QString& address);

    QString walletAddress() const { return address_; }
    void setWalletAddress(const QString& address);
    bool isOpen() const { return open_; }
    bool isCopied() const { return copied_; }
    // The popup while open, else nullptr.
    QWidget* popup() const { return popup_; }
    // The first entry's title: "Copy address", or "Copied!" after a copy.
    QString copyTitle() const;

    void setOpen(bool open);
    // The entries' actions.
    void copyAddress();
    void openSettings();
    void changeWallet();

    QSize sizeHint() const override;

signals:
    void openChanged(bool open);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    PortalHost& host_;
    TimerSource& timers_;
    QString address_;
    bool open_ = false;
    bool copied_ = false;
    QPointer<QWidget> popup_;
    // Every copy schedules its own reset; the first to run ends "Copied!".
    std::vector<std::unique_ptr<ScheduledTimer>> resets_;
};

} // namespace kovra
