#pragma once
// The success screen's rules ("/swap/success"): the finished swap handed over under "submitted",
// its summary, its hash rows with their explorer links, the buttons' links and the desktop
// notification posted each time the screen is shown with a swap. It loads nothing.
#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include "Swap/SwapSubmitted.hpp"

namespace kovra {

class SwapHost;

class SwapSuccessModel : public QObject {
    Q_OBJECT
public:
    explicit SwapSuccessModel(SwapHost& host, QObject* parent = nullptr);

    const std::optional<SwapSubmitted>& swap() const { return swap_; }
    // Posts "Swap Complete" with the swap in plain text; nothing without a swap.
    void shown();

    struct HashRow {
        QString label;
        QString hash;
        QString explorerURL; // "" when no web link is known
        bool operator==(const HashRow&) const = default;
    };
    std::vector<HashRow> hashRows() const;
    // "View on Explorer" and "View Payout"; "" for no button.
    QString explorerLink() const;
    QString payoutLink() const;
    QString notificationBody() const;

    void swapAgain();
    void openExplorer();
    void openPayout();

private:
    std::string sourcePrefix() const;
    std::string destinationPrefix() const;

    SwapHost& host_;
    std::optional<SwapSubmitted> swap_;
};

} // namespace kovra
