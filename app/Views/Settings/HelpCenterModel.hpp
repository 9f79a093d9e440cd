#pragma once
// The help centre ("/settings/help"): the terms and the privacy policy on the maker's web-wallet
// site (the bundle setting "webWalletOrigin"), each opened in the default browser. A link that is
// not a web address is never opened.
#include <vector>

#include <QObject>
#include <QString>

namespace kovra {

class SettingsHost;

class HelpCenterModel : public QObject {
    Q_OBJECT
public:
    struct Link {
        QString title;
        QString address;
    };

    explicit HelpCenterModel(SettingsHost& host, QObject* parent = nullptr);

    // "Terms and Conditions", then "Privacy Policy".
    const std::vector<Link>& links() const { return links_; }
    void open(std::size_t index);
    void back();

    static std::vector<Link> linksOn(const QString& origin);

private:
    SettingsHost& host_;
    std::vector<Link> links_;
};

} // namespace kovra
