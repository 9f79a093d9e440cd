#pragma once
// The swap form at "/swap": the two sides (a network and one of its tokens; the engine's defaults
// until the user chooses), the amount in tokens or in dollars, balances, prices and a live quote,
// and the main button whose label says what is still missing. Pressing it hands the reviewed
// swap, with its exact amount, to the confirmation screen; nothing is signed here.
//
// Prices, balances and the quote load in keyed tasks: a task restarts when its key changes, and an
// answer for an older key (another side, amount, network or account) is dropped, writing nothing.
// The quote is asked only once the inputs have been still for quotePause. Main thread only.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "Encoding/Decimal.hpp"
#include "Views/Swap/SwapHost.hpp"

namespace kovra {

class SwapViewModel : public QObject {
    Q_OBJECT
public:
    enum class InputMode { token, usd };
    enum class PickerSide { source, dest };

    static constexpr std::chrono::milliseconds quotePause{800};
    // What Max leaves of a native coin for the network fee.
    static constexpr std::string_view nativeReserve = "0.01";

    explicit SwapViewModel(SwapHost& host, QObject* parent = nullptr);
    SwapHost& host() const { return host_; }

    // ---- State ----
    const std::optional<SwapSelection>& source() const { return source_; }
    const std::optional<SwapSelection>& dest() const { return dest_; }
    // The chosen side, else the engine's default for it.
    SwapSelection effectiveSource() const;
    SwapSelection effectiveDest() const;
    const QString& amount() const { return amount_; }
    InputMode inputMode() const { return inputMode_; }
    const std::optional<PickerSide>& picker() const { return picker_; }
    // Decimal text in token units; none when no RPC endpoint could read it ("unavailable").
    const std::optional<std::string>& srcBalance() const { return srcBalance_; }
    const std::optional<std::string>& destBalance() const { return destBalance_; }
    bool loadingSrc() const { return loadingSrc_; }
    bool loadingDest() const { return loadingDest_; }
    double srcPrice() const { return srcPrice_; }
    double destPrice() const { return destPrice_; }
    const SwapQuote& quote() const { return quote_; }
    bool quoteLoading() const { return quoteLoading_; }
    bool quoteFetched() const { return quoteFetched_; }
    // The address of the account that swaps from the chain; empty when there is none.
    std::string wallet(int64_t chainId) const;

    // ---- Derived values ----
    // A number as the form reads one: the whole text, no blank before or after, a sign, a point
    // and a decimal exponent allowed; no grouping, no hexadecimal, no infinity or NaN.
    static std::optional<Decimal> readNumber(std::string_view text);
    // The typed amount when it is a number above zero.
    std::optional<Decimal> amountValue() const;
    // The source-token amount a swap would use, as plain decimal text: the typed amount ("1e2"
    // gives "100"), or in dollar mode the amount at the source price with 8 fraction digits, cut
    // to the token's decimals. Empty when there is none.
    std::string tokenAmount() const;
    double inputUsd() const;
    // Dollar mode: the token equivalent with 6 fraction digits; else empty.
    std::string tokenEquivalent() const;
    SwapType swapType() const;
    double outputUsd() const;
    bool canSwap() const;
    QString buttonTitle() const;

    // ---- Texts of the form ----
    QString srcBalanceText() const { return balanceText(srcBalance_, loadingSrc_); }
    QString destBalanceText() const { return balanceText(destBalance_, loadingDest_); }
    bool canMax() const;
    // The line under the amount: its dollar value, or in dollar mode the token equivalent.
    QString amountCaption() const;
    QString outputText() const;
    QString outputUsdText() const;
    struct Row {
        QString label;
        QString value;
        bool operator==(const Row&) const = default;
    };
    // The quote's rows: what the wallet pays and the native value sent beside it (when the quote
    // says), the output's value, the fee and the time.
    std::vector<Row> quoteRows() const;
    bool showsLimitWarning() const { return quote_.isQuoteExceeded; }
    static QString limitWarning() { return QStringLiteral("WUlvar swap limit exceeded. Try a smaller amount."); }

    // ---- Actions ----
    void setAmount(const QString& amount);
    // Switches between token and dollar units, converting the amount at the source price.
    void toggleMode();
    void max();
    void reverse();
    void openPicker(PickerSide side);
    void closePicker();
    // The token picker's choice for a side.
    void choose(PickerSide side, const SwapNetwork& network, const SwapToken& token);
    // Hands the swap to the confirmation screen (only while canSwap, only while unlocked).
    void review();
    void goBack() { host_.goWhenUnlocked(QStringLiteral("/wallet")); }
    void openHistory() { host_.goWhenUnlocked(QStringLiteral("/swap/history")); }
    void openAccounts() { host_.goWhenUnlocked(QStringLiteral("/wallet/accounts")); }

    // The current keys of the five tasks (tests read them).
    QString quoteKey() const;
    QString balanceKey(bool sourceSide) const;

signals:
    void changed();

private:
    static QString balanceText(const std::optional<std::string>& balance, bool loading);
    static Decimal priceDecimal(double price);
    void loadAccounts();
    // Restarts every task whose key changed, then announces the state.
    void refresh();
    void restartQuote();
    void fetchQuote();
    void loadBalance(bool sourceSide);
    void loadPrice(bool sourceSide);

    SwapHost& host_;
    std::optional<SwapSelection> source_;
    std::optional<SwapSelection> dest_;
    QString amount_;
    InputMode inputMode_ = InputMode::token;
    std::optional<PickerSide> picker_;
    std::string evmWallet_;
    std::string ulvarWallet_;
    std::optional<std::string> srcBalance_ = std::string("0");
    std::optional<std::string> destBalance_ = std::string("0");
    bool loadingSrc_ = false;
    bool loadingDest_ = false;
    double srcPrice_ = 0;
    double destPrice_ = 0;
    SwapQuote quote_;
    bool quoteLoading_ = false;
    bool quoteFetched_ = false;

    KeyedTask accounts_{this};
    KeyedTask srcPriceTask_{this};
    KeyedTask destPriceTask_{this};
    KeyedTask srcBalanceTask_{this};
    KeyedTask destBalanceTask_{this};
    KeyedTask quoteTask_{this};
    std::unique_ptr<ScheduledTimer> quoteTimer_;
    // The keys the tasks last started with; none before the first start.
    std::optional<QString> srcPriceKey_, destPriceKey_, srcBalanceKey_, destBalanceKey_, quoteKey_;
};

} // namespace kovra
