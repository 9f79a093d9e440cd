#pragma once
// The import-token page's rules ("/wallet/import-token"): an ERC-20 contract added to the account's
// token table of any EVM network of the wallet, built-in or the user's own. The page works on an
// engine of its own for the chosen network (the active engine only preselects its network), and
// looks the address up on the chain as the user types: 500 ms after the last change of the network
// or the address, on the pool, keyed on chain id + "|" + the untrimmed address, so a newer key
// cancels the older lookup and its late answer is dropped. Main thread only.
#include <chrono>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>

#include "App/KeyedTask.hpp"
#include "App/Timers.hpp"
#include "Encoding/Json.hpp"

class QThreadPool;

namespace kovra {

class WalletHost;

// The token row's USD value: "balance" × "usdRate", each a loose number (else 0).
namespace WalletTokensExt {
double value(const Json& token);
} // namespace WalletTokensExt

// What the page runs on; the defaults are the application's own.
struct ImportTokenEnvironment {
    TimerSource* timers = nullptr; // TimerSource::main() when empty
    QThreadPool* pool = nullptr;   // the application's pool when empty
};

class ImportTokenModel : public QObject {
    Q_OBJECT
public:
    using Environment = ImportTokenEnvironment;
    static constexpr std::chrono::milliseconds lookupDelay{500};
    static constexpr const char* invalidAddress = "Token address is invalid for the selected EVM network.";
    static constexpr const char* notFound = "Token not found on this network.";

    // Loads the networks at once.
    explicit ImportTokenModel(WalletHost& host, Environment environment = {}, QObject* parent = nullptr);

    // Networks.
    const JsonArray& chains() const { return chains_; }
    const Json& selectedChain() const { return selectedChain_; }
    // The selected network's chain id as text ("" without one).
    QString chainId() const;
    QString networkName() const;
    QStringList networkNames() const;
    int selectedIndex() const { return selectedIndex_; }
    void selectChain(int index);

    // The address as typed or pasted (not trimmed).
    QString address() const { return address_; }
    void setAddress(const QString& text);
    // Paste: the clipboard's text trimmed of white space and line breaks.
    void paste(const QString& clipboardText);

    // The lookup.
    bool isLookupLoading() const { return lookupLoading_; }
    QString lookupError() const { return lookupError_; }
    const std::optional<Json>& details() const { return details_; }
    // Rows of the found token.
    QString symbolText() const;
    QString nameText() const;
    QString decimalsText() const;
    QString balanceText() const;

    // The import.
    bool isImporting() const { return importing_; }
    bool canImport() const { return details_.has_value() && !importing_; }
    QString buttonTitle() const;
    void importToken();
    // The title's back arrow: the wallet home.
    void back();

    // A symbol or name as the contract answered it, made safe to show: control and formatting
    // characters dropped, at most 48 characters (the rest as "…").
    static QString chainText(const QString& value);
    // "Decimals": the record's whole number of decimals, "0" without one.
    static QString decimalsText(const Json& token);
    // "Balance": the amount ("0", "<0.0001", four decimals below 1,000, grouped above) and its USD
    // value in brackets.
    static QString balanceText(const Json& token);

signals:
    void changed();

private:
    void keyMayHaveChanged();
    void lookUp(std::string address);
    void navigate(const QString& path);

    WalletHost& host_;
    TimerSource& timers_;
    QThreadPool* pool_;
    KeyedTask networks_;
    KeyedTask lookup_;
    std::unique_ptr<ScheduledTimer> wait_;

    JsonArray chains_;
    Json selectedChain_ = Json::emptyObject();
    int selectedIndex_ = -1;
    QString address_;
    std::optional<Json> details_;
    bool lookupLoading_ = false;
    bool importing_ = false;
    QString lookupError_;
    QString lookupKey_;
    bool started_ = false;
};

} // namespace kovra
