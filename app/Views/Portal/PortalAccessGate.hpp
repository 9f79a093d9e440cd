#pragma once
// The guard around the route view: the page itself, the portal's loading screen ("Loading Vantri
// Portfolio" with cycling dots) or the full-page notice of a refused or unverifiable portal
// access, as the gate model says. It renders the model on changed() and forwards the notice's
// actions (back, retry, the e-mail link, the wallet pill).
#include <functional>

#include <QWidget>

class QLabel;
class QStackedLayout;

namespace kovra {

class PortalGateModel;

class PortalAccessGate : public QWidget {
    Q_OBJECT
public:
    // Takes `content` (the route view) as its child; the model must outlive the gate (make it the
    // gate's child).
    PortalAccessGate(PortalGateModel& model, QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    QWidget* loading() const { return loading_; }
    // The notice as last built, or nullptr.
    QWidget* notice() const { return notice_; }

    // Opens a mailto: link with the desktop's mail program; anything else is refused. Tests
    // replace it.
    static std::function<bool(const QString& link)>& mailOpener();

private:
    void render();
    QWidget* buildNotice();
    // Beside any notice: the wallet, which needs no invitation, one click away.
    QWidget* buildWalletCard(QWidget* column);

    PortalGateModel& model_;
    QStackedLayout* pages_;
    QWidget* content_;
    QWidget* loading_;
    QLabel* dots_;
    QWidget* notice_ = nullptr;
    int noticeStatus_ = -1;
    QString noticeWallet_;
    QString noticeBody_;
};

} // namespace kovra
