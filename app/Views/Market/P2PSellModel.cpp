/*
 * Keeps the state of the form that offers Ulvar for sale and leads it from loading to a placed
 * order. load() fetches the configuration and the positions, and validation, hints and previews
 * are then computed afresh from these and the typed texts at each call. review() moves step_ from
 * form to confirm and place() moves it to done, while reject() turns a refusal into a notice and
 * usually leads back to the form. State changes are announced through changed(). busy_ blocks a
 * second order while one is being placed, and then_ holds what should follow a reload.
 */
#include "Views/Market/P2PSellModel.hpp"

#include <cmath>
#include <algorithm>
#include <limits>

#include "Encoding/JS.hpp"
#include "Encoding/Units.hpp"
#include "Network/TaskKit.hpp"
#include "P2P/P2PFormat.hpp"
#include "P2P/P2PService.hpp"
#include "Settings/MarketSettings.hpp"
#include "Tesmo/TesmoData.hpp"
#include "Views/Market/P2PRules.hpp"

namespace kovra {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Gives null while the configuration is not loaded or is no object, so the callers below need no
// check of their own.
const Json* in(const std::optional<Json>& object, std::string_view key)
{
    return object && object->isObject() ? object->find(key) : nullptr;
}

// A loose value's text as Ulvar with 4 decimals.
QString ulvarText(const Json* value)
{
    const Json text(JS::string(value));
    return q(P2PFormat::ulvar(&text, 4));
}

QString percent(double value) { return q(Units::jsString(value)) + QStringLiteral("%"); }

// Only category 1 is A; any other value reads as B.
QString letter(const Json& row) { return JS::number(row.find("category")) == 1 ? QStringLiteral("A") : QStringLiteral("B"); }

// A double that names a whole number an int holds, cut toward zero.
std::optional<int64_t> whole(double value)
{
    // Up to about 9.007e15 a double holds each whole number exactly, and this limit lies just
    // below. It also keeps NaN, infinities and huge values away from the cast, which would be
    // undefined for them. Within it, 7.9 gives 7 and -2.9 gives -2.
    if (!std::isfinite(value) || std::abs(value) > 9.0e15) return std::nullopt;
    return static_cast<int64_t>(std::trunc(value));
}

// Carries both answers of one load to the handler that stores them. Each is an object, because
// load() replaces anything else with an empty one.
struct Loaded {
    Json config;
    Json position;
};

} // namespace

P2PSellModel::P2PSellModel(MarketHost& host, QObject* parent)
    : QObject(parent), host_(&host), loadTask_(this), placeTask_(this)
{
}

void P2PSellModel::load()
{
    std::shared_ptr<P2PService> service = MarketHost::connectedService(host_);
    // Returns before loading_ is set or a task is started; afterLoad() relies on this to see that
    // nothing will call it back.
    if (!service) return;
    loading_ = true;
    emit changed();
    // The task holds its own shared pointer to the service, so the client it refers to lives until
    // both requests have finished.
    loadTask_.run(
        "p2p-sell-load",
        [service] {
            P2PClient& client = service->client();
            auto answers = TaskKit::runParallel<Json>({[&client] { return client.config(); },
                                                       [&client] { return client.position(); }});
            auto object = [](Json& value) { return value.isObject() ? std::move(value) : Json::emptyObject(); };
            return Loaded{object(answers[0]), object(answers[1])};
        },
        [this](Loaded loaded) {
            // The configuration must be stored first, because the minimum amount and maxDays()
            // below read it.
            config_ = std::move(loaded.config);
            rows_.clear();
            const Json* positions = loaded.position.find("positions");
            if (positions && positions->array())
                for (const Json& element : *positions->array()) {
                    const Json row = element.isObject() ? element : Json::emptyObject();
                    // Positions with nothing left to list are dropped, so the form offers only
                    // rows that can be sold from.
                    if (TesmoData::num(row.find("freeToListUlvar")) > 0) rows_.push_back(row);
                }
            const Json zero("0");
            // The first usable minimum wins: the position's, then the configuration's, then "0",
            // which asks for no minimum.
            minAmount_ = q(JS::string(JS::logicalOr({loaded.position.find("minAmountUlvar"),
                                                     config_->find("minAmountUlvar"), &zero})));
            // A load puts the expiry back to the longest allowed and the choice to the first row,
            // while the typed amount and price stay.
            days_ = maxDays();
            daysText_ = QString::number(days_);
            if (!rows_.empty()) summaryId_ = JS::number(rows_.front().find("summaryId"));
            loading_ = false;
            emit changed();
            // then_ is emptied before the call, so the follow-up runs once and may itself ask for
            // another load.
            if (auto then = std::exchange(then_, nullptr)) then();
        },
        [this](std::exception_ptr failure) {
            // The rows and configuration of an earlier load stay in place after a failure, and
            // without a message the present notice stays too.
            if (const auto message = MarketHost::failureMessage(host_, failure)) notice_ = Notice{false, *message};
            loading_ = false;
            emit changed();
            // The follow-up runs after a failure as well; otherwise reject() would never get back
            // to the form and busy_ would stay set.
            if (auto then = std::exchange(then_, nullptr)) then();
        });
}

void P2PSellModel::afterLoad(std::function<void()> then)
{
    // Must be stored before load(), whose handlers pick it up from then_.
    then_ = std::move(then);
    load();
    // Without a session nothing loads; the refusal still returns to the form.
    if (!loadTask_.isRunning())
        if (auto pending = std::exchange(then_, nullptr)) pending();
}

void P2PSellModel::choose(int index)
{
    if (index < 0 || index >= static_cast<int>(rows_.size())) return;
    // The choice is remembered by the row's id and not its index; selectedRow() searches for it
    // each time.
    summaryId_ = JS::number(rows_[static_cast<std::size_t>(index)].find("summaryId"));
    emit changed();
}

void P2PSellModel::setAmount(const QString& text)
{
    // An unchanged text emits nothing, so a view that writes the text back on changed() doesn't
    // start a loop.
    if (amount_ == text) return;
    amount_ = text;
    emit changed();
}

void P2PSellModel::setPrice(const QString& text)
{
    if (price_ == text) return;
    price_ = text;
    emit changed();
}

// Keeps the text as typed and derives a count from 1 to the maximum. With a maximum of 30, "45"
// gives 30, "7.9" gives 7, and "0.5" or "-3" gives 1. If the maximum itself is below 1 the count
// is still 1, which canReview() then refuses.
void P2PSellModel::setDaysText(const QString& text)
{
    daysText_ = text;
    const double x = JS::parseNumber(text.toStdString());
    // Letters or a number beyond any whole count keep the days as they were.
    if (auto t = whole(x)) {
        if (*t == 0) {
            days_ = 1;
        } else {
            const int64_t capped = std::min<int64_t>(*t, maxDays());
            days_ = capped < 2 ? 1 : static_cast<int>(capped);
        }
    }
    emit changed();
}

void P2PSellModel::submitDays()
{
    // Replaces the typed text with the count in force, so with a maximum of 30 a typed "45" now
    // reads "30".
    daysText_ = QString::number(days_);
    emit changed();
}

// The first row with the chosen id wins. The pointer leads into rows_, which load() rebuilds, so
// it must not be kept across a load.
const Json* P2PSellModel::selectedRow() const
{
    if (!summaryId_) return nullptr;
    for (const Json& row : rows_)
        if (JS::number(row.find("summaryId")) == *summaryId_) return &row;
    return nullptr;
}

int P2PSellModel::selectedIndex() const
{
    const Json* row = selectedRow();
    // selectedRow() points at an element of rows_ itself, so subtracting the vector's start gives
    // its index.
    return row ? static_cast<int>(row - rows_.data()) : -1;
}

double P2PSellModel::free() const
{
    const Json* row = selectedRow();
    return row ? TesmoData::num(row->find("freeToListUlvar")) : 0;
}

// A limit of 0 counts as not set and gives mostDays. Otherwise the limit is capped at mostDays and
// cut to a whole number, so 14.9 gives 14 if mostDays is 30. The lower bound of -1e9 keeps the
// cast within an int.
int P2PSellModel::maxDays() const
{
    const double n = TesmoData::num(in(config_, "orderExpiryDays"));
    if (n == 0) return mostDays;
    return static_cast<int>(std::trunc(std::max(std::min(n, double(mostDays)), -1.0e9)));
}

double P2PSellModel::minPrice() const { return TesmoData::num(in(config_, "minPriceUsd")); }

// Both ends are allowed: the minimum itself and the whole free amount. The decimals are checked on
// the text, because the parsed double no longer shows them.
bool P2PSellModel::amountValid() const
{
    const double a = TesmoData::parseFloatPublic(amount_.toStdString());
    if (!std::isfinite(a)) return false;
    const Json minimum(minAmount_.toStdString());
    if (a < TesmoData::num(&minimum)) return false;
    // The small allowance absorbs rounding in doubles, so that listing exactly the free amount is
    // not refused.
    if (a > free() + 1e-12) return false;
    return p2pDecimalsOk(amount_, P2PMath::amountDecimals);
}

bool P2PSellModel::priceValid() const
{
    const double p = TesmoData::parseFloatPublic(price_.toStdString());
    if (!std::isfinite(p) || !(p > 0)) return false;
    // A price equal to the minimum passes. Zero was already refused above, whatever the configured
    // minimum.
    if (minPrice() > p) return false;
    return p2pDecimalsOk(price_, P2PMath::priceDecimals);
}

// The one gate to the confirmation step. The count of days is checked again here because a load
// sets it straight from maxDays(), which can be zero or negative.
bool P2PSellModel::canReview() const
{
    return selectedRow() && amountValid() && priceValid() && days_ > 0 && days_ <= maxDays();
}

std::optional<std::string> P2PSellModel::termsVersion() const
{
    return p2pTermsVersion(config_ ? &*config_ : nullptr);
}

int P2PSellModel::commissionBps() const
{
    const double x = JS::number(in(config_, "commissionBps"));
    if (x == 0 || std::isnan(x)) return defaultCommissionBps;
    // A commission beyond 0…10,000 is refused by the arithmetic, so no preview is shown.
    const auto t = whole(x);
    // Values too large for whole() become the largest int, and the clamp stops others from
    // wrapping: 3,000,000,000 would otherwise turn negative. Either way a senseless commission
    // stays outside the accepted range instead of landing inside it.
    if (!t) return std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp<int64_t>(*t, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

P2PMath::FeePayer P2PSellModel::feePayer() const
{
    const Json seller("SELLER");
    // Only the exact text "BUYER" puts the fee on the buyer; a missing or different value means
    // the seller pays.
    return JS::string(JS::logicalOr({in(config_, "feePayer"), &seller})) == "BUYER" ? P2PMath::FeePayer::buyer
                                                                                     : P2PMath::FeePayer::seller;
}

// Hands the typed texts to the arithmetic without going through doubles. It doesn't ask
// amountValid(), so an amount above the free balance still gets a preview. Input that the
// arithmetic refuses gives none.
std::optional<P2PMath::LegAmounts> P2PSellModel::preview() const
{
    if (!config_ || amount_.isEmpty() || price_.isEmpty()) return std::nullopt;
    const Json one("1");
    try {
        return P2PMath::legAmounts(price_.toStdString(), amount_.toStdString(), commissionBps(), feePayer(),
                                   JS::string(JS::logicalOr({in(config_, "tolkUsdRate"), &one})));
    } catch (const Error&) {
        return std::nullopt;
    }
}

// The entries keep the order of rows_, so an index into this list is what choose() takes and
// selectedIndex() returns.
QStringList P2PSellModel::positionEntries() const
{
    QStringList entries;
    for (const Json& row : rows_)
        entries << QStringLiteral("Category ") + letter(row) + QStringLiteral(" · Phase ") + q(JS::string(row.find("phase"))) +
                       QStringLiteral(" — ") + q(P2PFormat::ulvar(row.find("freeToListUlvar"), 4)) + QStringLiteral(" free");
    return entries;
}

QString P2PSellModel::amountLabel() const
{
    const Json freeValue(free());
    return QStringLiteral("Amount to list (free: ") + q(P2PFormat::ulvar(&freeValue, 4)) + QStringLiteral(")");
}

P2PSellModel::Hint P2PSellModel::amountHint() const
{
    // An empty field gets no hint, so an untouched form shows no error.
    if (amount_.isEmpty() || amountValid()) return {};
    const Json freeValue(free());
    const Json minimum(minAmount_.toStdString());
    // The "12 decimals" here and the "6 decimals" in priceHint() are fixed words, while the checks
    // use P2PMath's constants; change them together.
    return {QStringLiteral("Enter between ") + q(P2PFormat::ulvar(&minimum, 4)) + QStringLiteral(" and ") +
                q(P2PFormat::ulvar(&freeValue, 4)) + QStringLiteral(" (max 12 decimals)."),
            true};
}

// A refused price gets the rule as an error. Otherwise a configured minimum is shown as plain
// information, even while the field is empty.
P2PSellModel::Hint P2PSellModel::priceHint() const
{
    const QString minimum = q(JS::string(in(config_, "minPriceUsd")));
    if (!price_.isEmpty() && !priceValid()) {
        const QString rule = minPrice() > 0 ? QStringLiteral("Minimum $") + minimum + QStringLiteral(" per Ulvar")
                                            : QStringLiteral("Price must be > 0");
        return {rule + QStringLiteral(" (max 6 decimals)."), true};
    }
    if (minPrice() > 0) return {QStringLiteral("Minimum $") + minimum + QStringLiteral(" per Ulvar."), false};
    return {};
}

QString P2PSellModel::daysLabel() const
{
    return QStringLiteral("Expires in (days, max ") + QString::number(maxDays()) + QStringLiteral(")");
}

QString P2PSellModel::previewText(const BigUInt* wei) const
{
    return wei ? q(P2PFormat::wei(*wei, 2)) + QStringLiteral(" Tolk") : QStringLiteral("—");
}

std::vector<P2PSellModel::Line> P2PSellModel::previewLines() const
{
    auto legs = preview();
    if (!legs) return {};
    // Dividing by 100.0 keeps fractions: 250 basis points show as 2.5%. At 2000 the last line says
    // 80% when the seller pays the commission and 100% when the buyer does.
    const double share = commissionBps() / 100.0;
    const bool sellerPays = feePayer() == P2PMath::FeePayer::seller;
    return {
        {QStringLiteral("Gross"), previewText(&legs->grossWei)},
        {QStringLiteral("Commission (") + percent(share) +
             (sellerPays ? QStringLiteral(", from your proceeds)") : QStringLiteral(", paid by the buyer)")),
         previewText(&legs->commissionWei)},
        {QStringLiteral("You receive (") + percent(sellerPays ? 100 - share : 100) + QStringLiteral(", paid in Tolk)"),
         previewText(&legs->sellerCreditWei), true},
    };
}

// Unlike previewLines(), this returns the full set of lines even without a preview or a chosen
// row, with dashes in their place.
std::vector<P2PSellModel::Line> P2PSellModel::confirmLines() const
{
    const Json* row = selectedRow();
    auto legs = preview();
    const Json amount(amount_.toStdString());
    return {
        {QStringLiteral("Position"), row ? QStringLiteral("Category ") + letter(*row) + QStringLiteral(" · Phase ") +
                                               q(JS::string(row->find("phase")))
                                         : QStringLiteral("—")},
        {QStringLiteral("Amount"), q(P2PFormat::ulvar(&amount, 4))},
        {QStringLiteral("Price"), QStringLiteral("$") + price_ + QStringLiteral(" / Ulvar")},
        {QStringLiteral("Gross"), previewText(legs ? &legs->grossWei : nullptr)},
        {QStringLiteral("Commission (") + percent(commissionBps() / 100.0) + QStringLiteral(")"),
         previewText(legs ? &legs->commissionWei : nullptr)},
        {QStringLiteral("You receive"), previewText(legs ? &legs->sellerCreditWei : nullptr), true},
        {QStringLiteral("Expires"), QStringLiteral("in ") + QString::number(days_) + (days_ == 1 ? QStringLiteral(" day") : QStringLiteral(" days"))},
        {QStringLiteral("Chain"), QString::number(BundleSettings::ulvarChainId()) + QStringLiteral(" (Ulvar EVM)")},
    };
}

bool P2PSellModel::categoryNote() const
{
    const Json* row = selectedRow();
    return row && JS::number(row->find("category")) == 2;
}

QString P2PSellModel::placedMessage() const
{
    return q(P2PFormat::placedMessage(placed_ ? &*placed_ : nullptr));
}

void P2PSellModel::review()
{
    if (!canReview()) return;
    // A notice from an earlier refusal would otherwise still show on the confirmation step.
    notice_.reset();
    step_ = Step::confirm;
    emit changed();
}

void P2PSellModel::backToForm()
{
    // While an order is being placed the step belongs to the task's handlers, so going back is
    // ignored.
    if (busy_) return;
    step_ = Step::form;
    emit changed();
}

// Checks what the order needs, sets busy_ before the task starts so that a second call stops at
// the first check, and leaves the outcome to the two handlers. The amount and price are sent as
// the typed texts, copied into the task so later edits can't alter them.
void P2PSellModel::place()
{
    std::shared_ptr<P2PService> service = host_ ? host_->p2p() : nullptr;
    const Json* row = selectedRow();
    if (!row || !config_ || !service || busy_) return;
    // An order signs the terms it accepts; without their version there is nothing to sign.
    const auto terms = termsVersion();
    if (!terms) {
        notice_ = Notice{false, QString::fromUtf8(termsUnread)};
        emit changed();
        return;
    }
    // The order needs a whole id; a row whose id is no finite number, or lies beyond the limit of
    // whole(), is not sent.
    const auto summaryId = whole(JS::number(row->find("summaryId")));
    if (!summaryId) return;
    notice_.reset();
    busy_ = true;
    emit changed();
    const auto now = host_->now();
    // Expiry is in seconds since the epoch: at 1,700,000,000 with 7 days it is 1,700,604,800. The
    // days are widened first so the product is computed in 64 bits.
    const int64_t expiresAt = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() +
                              int64_t(days_) * 86'400;
    // A copy, so that reject() quotes the configuration this order was placed under even if
    // config_ has been replaced since.
    const Json config = *config_;
    placeTask_.run(
        "p2p-sell-place",
        [service, id = *summaryId, amount = amount_.toStdString(), price = price_.toStdString(), expiresAt,
         version = *terms] { return service->createOrder(id, amount, price, expiresAt, version); },
        [this](Json result) {
            // An answer that is no object still counts as placed; placedMessage() then works
            // without details.
            placed_ = result.isObject() ? std::optional<Json>(std::move(result)) : std::nullopt;
            step_ = Step::done;
            busy_ = false;
            emit changed();
        },
        [this, config](std::exception_ptr failure) { reject(failure, config); });
}

// Sorts the refusal by kind. A sign-in error leads to connecting, a wrong free amount or price
// minimum reloads the data before returning to the form, and the rest return at once.
void P2PSellModel::reject(const std::exception_ptr& failure, const Json& config)
{
    const P2PError error = p2pError(failure);
    const JsonObject& data = error.data();
    // Runs either directly or as the follow-up of a reload, and is what clears busy_ on those
    // paths.
    auto toForm = [this] {
        step_ = Step::form;
        busy_ = false;
        emit changed();
    };
    if (error.isAuthError()) {
        // step_ is left alone here, so the model stays on the confirmation while the user
        // connects.
        busy_ = false;
        emit changed();
        if (host_) host_->connectFromHere();
        return;
    }
    const std::string code = error.code().value_or("");
    if (code == "OVER_FREE_AMOUNT") {
        const Json freeValue(free());
        // The server's figure is preferred because the one held here may be out of date; free()
        // fills in when none was sent.
        notice_ = Notice{false, QStringLiteral("You can list at most ") +
                                    ulvarText(JS::coalesce({data.find("freeUlvar"), &freeValue})) +
                                    QStringLiteral(" from this position.")};
        // Announced before the reload so the reason shows at once. busy_ stays set until toForm
        // runs, which keeps place() and backToForm() blocked while the data is fetched.
        emit changed();
        return afterLoad(toForm);
    }
    if (code == "PRICE_BELOW_MINIMUM") {
        notice_ = Notice{false, QStringLiteral("The minimum price is $") +
                                    q(JS::string(JS::coalesce({data.find("minPriceUsd"), config.find("minPriceUsd")}))) +
                                    QStringLiteral(" per Ulvar.")};
        emit changed();
        return afterLoad(toForm);
    }
    if (code == "BELOW_MINIMUM") {
        const Json minimum(minAmount_.toStdString());
        notice_ = Notice{false, QStringLiteral("The minimum order is ") +
                                    ulvarText(JS::coalesce({data.find("minAmountUlvar"), &minimum})) + QStringLiteral(".")};
    } else {
        notice_ = Notice{false, q(error.message())};
    }
    // Reached by a too small order and by errors without a case of their own; the loaded data is
    // kept.
    toForm();
}

// This and back() only ask the host to navigate; the model's own state is not reset.
void P2PSellModel::viewOrders()
{
    if (host_) host_->goWhenUnlocked(QStringLiteral("/p2p/orders"));
}

void P2PSellModel::back()
{
    if (host_) host_->goWhenUnlocked(QStringLiteral("/p2p"));
}

} // namespace kovra
