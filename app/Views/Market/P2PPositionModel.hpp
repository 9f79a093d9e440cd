#pragma once
// The user's release-pool positions as cards, with the claim of pool credits paid in USDT above
// them when the market reports credits. A load runs on a worker and the newest load wins: what an
// older one still delivers is dropped. A claim that went through reloads the page; its notice
// stays through that reload, until the next claim starts. Main thread only.
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "App/KeyedTask.hpp"
#include "Encoding/Json.hpp"
#include "Views/Market/MarketHost.hpp"
#include "Views/Market/P2PAccountRules.hpp"

namespace kovra {

class P2PPositionModel : public QObject {
    Q_OBJECT
public:
    enum class Content { loading, error, positions };
    struct Notice {
        bool ok = false;
        QString text;
        bool operator==(const Notice&) const = default;
    };

    explicit P2PPositionModel(MarketHost& host, QObject* parent = nullptr);

    // Loads (shown, Refresh, after a claim); an older load still running is dropped.
    void load();
    // Claims the pool credits with the figures the card shows now.
    void claim();

    bool loading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<Json>& data() const { return data_; }
    Content content() const;
    QString subtitle() const;
    // The claim card, when the market reports credits.
    std::optional<P2PClaimTexts::Card> claimCard() const;
    bool claimBusy() const { return claimBusy_; }
    const std::optional<Notice>& claimNotice() const { return claimNotice_; }
    bool claimEnabled() const;
    std::vector<P2PPositionTexts::Card> cards() const;

    void back();
    void sell();

    // Publishes a position answer as a finished load does (pictures).
    void show(const Json& position);

signals:
    void changed();

private:
    QPointer<MarketHost> host_;
    KeyedTask loadTask_;
    std::optional<Json> data_;
    bool loading_ = true;
    std::optional<QString> error_;
    bool claimBusy_ = false;
    std::optional<Notice> claimNotice_;
};

} // namespace kovra
