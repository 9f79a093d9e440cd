#pragma once
// The sell order page: the market configuration and the account's sellable positions, the order
// form (position, amount, price, days) with its checks and its Tolk preview, the review step, and
// placing the signed order, with the market's refusals turned into sentences. Nothing is signed
// without the market's terms version, and the commission labels follow the configured commission
// and fee payer. Requests run on workers; a newer load drops an older one, and nothing arrives
// once the page is gone. Main thread only.
#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "App/KeyedTask.hpp"
#include "Encoding/Json.hpp"
#include "P2P/P2PMath.hpp"
#include "Views/Market/MarketHost.hpp"

namespace kovra {

class P2PSellModel : public QObject {
    Q_OBJECT
public:
    enum class Step { form, confirm, done };
    struct Notice {
        bool ok = false;
        QString text;
        bool operator==(const Notice&) const = default;
    };
    struct Hint {
        QString text; // empty: no hint
        bool error = false;
        bool operator==(const Hint&) const = default;
    };
    struct Line {
        QString label;
        QString value;
        bool total = false;
        bool operator==(const Line&) const = default;
    };

    static constexpr int defaultCommissionBps = 2000;
    static constexpr int mostDays = 30;
    static constexpr const char* termsUnread =
        "The market's terms could not be read, so no order can be signed. Refresh the page and try again.";

    explicit P2PSellModel(MarketHost& host, QObject* parent = nullptr);

    // The page came into view.
    void start() { load(); }
    // Reads the configuration and the positions; without a market session, goes to the
    // connection page instead.
    void load();

    bool loading() const { return loading_; }
    Step step() const { return step_; }
    bool busy() const { return busy_; }
    const std::optional<Notice>& notice() const { return notice_; }
    const std::optional<Json>& config() const { return config_; }
    const std::vector<Json>& rows() const { return rows_; }
    const QString& amount() const { return amount_; }
    const QString& price() const { return price_; }
    const QString& daysText() const { return daysText_; }
    int days() const { return days_; }
    const std::optional<Json>& placed() const { return placed_; }

    // The user's edits.
    void choose(int index);
    void setAmount(const QString& text);
    void setPrice(const QString& text);
    // The days rule: the text kept as typed, the days it gives (a text that is no finite number
    // keeps the last days).
    void setDaysText(const QString& text);
    // Return in the days field shows the days that will be used.
    void submitDays();

    const Json* selectedRow() const;
    int selectedIndex() const;
    double free() const;
    int maxDays() const;
    double minPrice() const;
    bool amountValid() const;
    bool priceValid() const;
    bool canReview() const;
    // The configuration's terms version; none when it holds no text.
    std::optional<std::string> termsVersion() const;
    int commissionBps() const;
    P2PMath::FeePayer feePayer() const;
    std::optional<P2PMath::LegAmounts> preview() const;

    // Texts.
    QStringList positionEntries() const;
    QString amountLabel() const;
    Hint amountHint() const;
    Hint priceHint() const;
    QString daysLabel() const;
    std::vector<Line> previewLines() const; // empty without a preview
    std::vector<Line> confirmLines() const;
    bool categoryNote() const;
    bool canSign() const { return !busy_ && termsVersion().has_value(); }
    QString placedMessage() const;

    // Steps and navigation (only while the wallet is unlocked).
    void review();
    void backToForm();
    void place();
    void viewOrders();
    void back();

signals:
    void changed();

private:
    void reject(const std::exception_ptr& failure, const Json& config);
    void afterLoad(std::function<void()> then);
    QString previewText(const BigUInt* wei) const;

    QPointer<MarketHost> host_;
    KeyedTask loadTask_;
    KeyedTask placeTask_;
    std::optional<Json> config_;
    std::vector<Json> rows_;
    QString minAmount_ = QStringLiteral("0");
    bool loading_ = true;
    std::optional<double> summaryId_;
    QString amount_;
    QString price_;
    int days_ = mostDays;
    QString daysText_ = QStringLiteral("30");
    Step step_ = Step::form;
    bool busy_ = false;
    std::optional<Notice> notice_;
    std::optional<Json> placed_;
    // What runs when the load under way ends (a refusal's return to the form).
    std::function<void()> then_;
};

} // namespace kovra
