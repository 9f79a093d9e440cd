#pragma once
// The rewards menu ("/settings/rewards"): one card per reward programme, each opening its page,
// only while the wallet is unlocked.
#include <vector>

#include <QObject>
#include <QString>

namespace kovra {

class SettingsHost;

class RewardsModel : public QObject {
    Q_OBJECT
public:
    struct Card {
        QString icon;
        QString title;
        QString text;
        QString path;
    };

    explicit RewardsModel(SettingsHost& host, QObject* parent = nullptr);

    // "Airdrop Eligibility", then "DAdi Rewards".
    static const std::vector<Card>& cards();
    void open(std::size_t index);
    void back();

private:
    SettingsHost& host_;
};

} // namespace kovra
