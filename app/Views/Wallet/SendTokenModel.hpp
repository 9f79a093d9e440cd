#pragma once
// The send screen's rules ("/wallet/send"): the token handed over in the route state, the form
// (a recipient typed or picked from the saved contacts, an amount in token or dollar units, Max,
// the checks), the review of exactly what will be signed with the network fee of the engine of the
// token's own network, and the send. Main thread only; estimates and sends run on the pool.
//
// What is reviewed is what is sent: the checks fix the recipient, the amount cut toward zero to the
// token's decimals and the engine, and "Send" sends exactly those, once. The send belongs to the
// application, not to this page: it runs to its end whatever happens to the page, then opens the
// transfer result while the wallet is unlocked, or raises an alert with the result.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QVariantMap>

#include "App/KeyedTask.hpp"
#include "Encoding/Decimal.hpp"
#include "Encoding/Json.hpp"
#include "Signing/AccountSigner.hpp"
#include "Wallet/WalletEngine.hpp"

class QThreadPool;

namespace kovra {

class WalletHost;
class WalletEngine;

class SendTokenModel : public QObject {
    Q_OBJECT
public:
    enum class Step { form, review, sending };
    enum class InputMode { token, usd };

    struct Contact {
        QString name;
        QString address;
        bool operator==(const Contact&) const = default;
    };

    // What the review fixed; "Send" sends exactly this.
    struct Review {
        std::shared_ptr<WalletEngine> engine; // none: nothing can be sent
        std::string recipient;                // trimmed
        Decimal amount;                       // cut toward zero to `decimals`
        int decimals = 0;
        std::string networkName;
        std::string networkSymbol;
        std::string explorer;
        QString fee;                          // the fee row's text
        QString accountCreation;              // the rent of an account the transfer creates; "" when none
        QString totalCost;                    // what leaves the coin in all; "" when only the fee does
        QString shortfall;                    // why the coin cannot pay; "" when it can
        // The network fee as reviewed (the coin's base units) and its price per gas: the send
        // signs nothing dearer. None when the engine could not price it.
        std::optional<std::string> feeUnits = std::nullopt;
        std::optional<std::string> feePerGas = std::nullopt;
    };

    // The review's cost texts from what the engine reported.
    struct CostTexts {
        QString accountCreation;
        QString totalCost;
        QString shortfall;
        bool operator==(const CostTexts&) const = default;
    };

    // What a send ends with, handed to the main thread.
    struct Outcome {
        std::optional<std::string> hash;  // set when the transfer was broadcast
        bool pending = false;
        std::optional<std::string> historyError;
        QString failure;                  // the alert's sentence when nothing was sent
    };

    static constexpr const char* noActiveAccount = "No active account found.";
    static constexpr const char* transactionFailed = "Transaction failed. Please try again.";
    static constexpr const char* amountNotPositive = "Amount must be greater than 0.";
    static constexpr const char* insufficientBalance = "Insufficient balance.";
    static constexpr const char* invalidSolanaAddress = "Invalid Solana address.";
    static constexpr const char* invalidEVMAddress = "Invalid address. It must start with 0x.";
    static constexpr const char* invalidChecksum = "Invalid recipient address. Please check it and try again.";
    static constexpr const char* invalidDecimals = "Invalid amount.";
    static constexpr const char* enterRecipient = "Enter the recipient's address.";
    static constexpr const char* enterAmount = "Enter an amount greater than 0.";
    static constexpr const char* noEngine = "This token's network is not available, so nothing can be sent.";
    // Dollar amounts become token amounts with this many fraction digits (cut toward zero), more
    // than any token's decimals, so the amount sent never exceeds what the dollars stand for.
    static constexpr int usdQuotientPlaces = 40;

    using EngineMaker = std::function<std::shared_ptr<WalletEngine>(const std::string& chainId)>;

    // Reads the token from the application's route state once; `pool` runs estimates and sends.
    explicit SendTokenModel(WalletHost& host, QThreadPool* pool = nullptr, QObject* parent = nullptr);
    ~SendTokenModel() override;

    // State.
    const std::optional<Json>& token() const { return token_; }
    const QString& recipient() const { return recipient_; }
    const QString& amount() const { return amount_; }
    Step step() const { return step_; }
    InputMode inputMode() const { return inputMode_; }
    const QString& error() const { return error_; }
    bool isEstimating() const { return estimate_.isRunning(); }
    const std::vector<Contact>& contacts() const { return contacts_; }
    bool showsContacts() const { return showContacts_; }
    const QString& selectedContactName() const { return selectedContactName_; }
    const std::optional<Review>& review() const { return review_; }

    // Derived from the token and the entries.
    QString symbol() const;
    bool isNative() const;
    // The token's "decimals"; none when it is no whole number from 0 to 255 (0 when missing).
    std::optional<int> decimals() const;
    Decimal balance() const;
    Decimal usdRate() const;
    // A positive USD rate is known: 0 stands for "no price", never for a worthless token.
    bool hasPrice() const;
    // Whether the unit switch is offered: dollars need a price (the way back to the token always is).
    bool offersDollarMode() const;
    // The entry as a token amount (dollars divided by the rate in usd mode; 0 without a rate).
    Decimal parsedAmount() const;
    // The entry as dollars.
    Decimal usdValue() const;
    bool canReview() const;
    // Why "Continue" is disabled; "" when it is not.
    QString formHint() const;
    // "Send" is enabled only for a review with an engine whose coin covers what it costs.
    bool canSend() const;
    // Why "Send" is disabled; "" when it is not.
    QString sendHint() const;

    // Texts.
    QString title() const;          // "Review Sending" in the review, else "Send Token"
    QString availableText() const;  // "Available: 1.234567 ETH ($2.47)"
    QString modeTitle() const;      // the unit the switch leads to: "USD" or the symbol
    QString conversionText() const; // the entry in the other unit; without a price, why there is no dollar mode
    QString sendingText() const;    // the reviewed amount, every digit, and the symbol
    QString usdValueText() const;   // "—" without a price
    QString networkText() const;
    // The network the form sends on, named before the review: the token's own network, else the
    // active one's.
    QString formNetworkText() const;
    QString feeText() const;

    // Actions.
    void setRecipient(const QString& text);
    void setAmount(const QString& text);
    void openContacts();
    void pickContact(std::size_t index);
    void closeContacts();
    void max();
    void switchMode();
    // Runs the checks; when they pass, asks the engine of the token's network for the fee on the
    // pool and shows the review.
    void reviewStep();
    // Sends what the review fixed, once.
    void send();
    // From the review back to the form (entries kept); else, while unlocked, to the token picker
    // when the token was picked there (with the picker's network filter), or to the wallet home.
    void back();

    // The route state's key by which the token picker says the token came from it; its value is
    // the picker's network filter.
    static constexpr const char* pickerKey = "picker";

    // The rules, as pure functions.
    // The sentence that refuses a trimmed recipient for an account of that type ("NON-EVM":
    // Solana; any other or none: "0x" and 40 hex digits that pass EIP-55 when of mixed case).
    static std::optional<QString> recipientProblem(const std::string& recipient, const std::optional<std::string>& accountType);
    // The engine that sends a token: the active one, unless the token names another EVM network
    // (by "networkSymbol" among `evmChains`), which gets an engine of its own from `make`.
    static std::shared_ptr<WalletEngine> sendEngine(const Json& token, const std::string& publicKey,
                                                    const std::shared_ptr<WalletEngine>& active, const JsonArray& evmChains,
                                                    const EngineMaker& make);
    // Sends with the engine, which signs for its own account through the session (never simply
    // the stored active one); never throws.
    static Outcome transfer(const Review& review, const Json& token, const std::weak_ptr<const AccountSigner>& signer);
    // What the coin must pay beyond the fee and whether it can: `amount` is the amount in base
    // units, counted against the coin when the token is the coin itself.
    static CostTexts costTexts(const TransferCost& cost, const std::string& coinSymbol, bool native, const std::string& amount);
    // The name of the network `token` is sent on: the network among `chains` whose "symbol" is the
    // token's "networkSymbol" (letter case ignored), else that symbol; without one, `activeName`.
    static QString networkName(const Json& token, const JsonArray& chains, const std::string& activeName);
    // The route state of the transfer result.
    static QVariantMap handOff(const Review& review, const Json& token, const Outcome& outcome);

signals:
    void changed();

private:
    void clearError();
    Decimal entry() const;
    QString usdText(const Decimal& value) const;
    // The worth of `amount` tokens at the token's rate; "—" when there is no price.
    QString worthText(const Decimal& amount) const;
    QString balanceText() const; // "2,450.75 USDC"

    WalletHost& host_;
    QThreadPool* pool_;
    KeyedTask estimate_;
    std::optional<Json> token_;
    QString recipient_;
    QString amount_;
    Step step_ = Step::form;
    InputMode inputMode_ = InputMode::token;
    QString error_;
    std::vector<Contact> contacts_;
    bool showContacts_ = false;
    QString selectedContactName_;
    std::optional<Review> review_;
    bool sendStarted_ = false;
    QVariant picker_; // the picker's network filter, when the token was picked there
};

} // namespace kovra
