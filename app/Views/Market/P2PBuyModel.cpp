/*
 * Drives the buy page: it loads the offers, keeps the buyer's picks and amounts, reserves them as
 * one payment and then sends the Tolk transfer for it. Network work runs in tasks whose callbacks
 * update the fields and emit offersChanged or changed for the view. Loading and balance reading
 * use the model's own tasks, while reserving and paying are started on the host so that they can
 * outlast the page. picks_ and order_ must hold the same keys, and busy_ bars a second reservation
 * or payment while one is under way.
 */
#include "Views/Market/P2PBuyModel.hpp"

#include <algorithm>

#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Network/TaskKit.hpp"
#include "P2P/P2PFormat.hpp"
#include "P2P/P2PService.hpp"
#include "Settings/MarketSettings.hpp"
#include "Views/Market/P2PRules.hpp"

namespace kovra {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Gives null for an object not read yet, for a value that is no object and for a missing key, so
// callers have one case to handle.
const Json* in(const std::optional<Json>& object, std::string_view key)
{
    return object && object->isObject() ? object->find(key) : nullptr;
}

QString tolk(const BigUInt& wei) { return q(P2PFormat::wei(wei, 2)) + QStringLiteral(" Tolk"); }

// A ceiling in Tolk's two display places, rounded up so the text never reads less than what is
// signed; the signed figure itself stays exact.
QString tolkAtMost(const BigUInt& wei)
{
    // Tolk has 18 decimals here, so 10^16 wei is 0.01 Tolk. Adding one wei less than that before
    // the division rounds up: 1.234 Tolk becomes 1.24, while an exact 1.23 stays 1.23.
    const BigUInt cent = BigUInt::pow10(16);
    return tolk((wei + cent - BigUInt(1)) / cent * cent);
}

// How long a payment waits for its transfer to be mined before it leaves it to the status page.
const P2PPayment::Confirm kConfirm{30, 2};

// The answers of one load, carried together so that config, book and position are replaced in one
// step.
struct Loaded {
    Json config;
    Json book;
    Json position;
};

// What a payment came to: the paid transfer, or the failure and, when the transfer may be out
// all the same, its hash.
struct PayOutcome {
    std::optional<P2PService::Payment> paid;
    std::exception_ptr failure;
    std::optional<std::string> heldHash;
};

} // namespace

P2PBuyModel::P2PBuyModel(MarketHost& host, TimerSource& timers, QObject* parent)
    : QObject(parent), host_(&host), timers_(timers), loadTask_(this), balanceTask_(this)
{
    // The offer asked for is only remembered here; it can be picked once a load has brought the
    // book.
    wanted_ = host.routeState().value(QString::fromUtf8(MarketHost::buyOfferKey)).toString().toStdString();
}

std::chrono::system_clock::time_point P2PBuyModel::now() const
{
    // The host is watched, not owned, and may be gone before the model; the system clock then
    // takes its place.
    return host_ ? host_->now() : std::chrono::system_clock::now();
}

void P2PBuyModel::start()
{
    load();
    readBalances();
    // Calling start again reloads the page but keeps the one ticker.
    if (!ticker_) ticker_ = timers_.every(std::chrono::seconds(1), [this] { tick(); });
}

void P2PBuyModel::load()
{
    std::shared_ptr<P2PService> service = MarketHost::connectedService(host_);
    // loading_ has not been set yet at this point, so a missing session does not leave the page
    // showing a load that never began.
    if (!service) return;
    loading_ = true;
    emit offersChanged();
    emit changed();
    loadTask_.run(
        "p2p-buy-load",
        [service] {
            P2PClient& client = service->client();
            // The requests run side by side, and the answers are used by position below: config,
            // book, position. The order of this list must match.
            auto answers = TaskKit::runParallel<Json>({[&client] { return client.config(); },
                                                       [&client] { return client.orderBook("price", 50); },
                                                       [&client] { return client.position(); }});
            return Loaded{std::move(answers[0]), std::move(answers[1]), std::move(answers[2])};
        },
        [this](Loaded loaded) {
            // A config that is no object becomes an empty one, which lacks buyingEnabled and so
            // makes content() answer opensSoon. A book that is no object becomes none, and
            // offers() is then empty.
            config_ = loaded.config.isObject() ? std::move(loaded.config) : Json::emptyObject();
            book_ = loaded.book.isObject() ? std::optional<Json>(std::move(loaded.book)) : std::nullopt;
            const Json* can = loaded.position.isObject() ? loaded.position.find("canBuy") : nullptr;
            // Only true or the number 1 allows buying; a missing or different value counts as a
            // refusal.
            canBuy_ = P2PFormat::isTrue(can) || (can && can->isNumber() && JS::number(can) == 1);
            const Json zero("0");
            const Json* own = loaded.position.isObject() ? loaded.position.find("minAmountUlvar") : nullptr;
            // The account's own minimum comes first, then the market's, then 0; a missing or empty
            // value passes the choice on to the next.
            minAmount_ = q(JS::string(JS::logicalOr({own, config_->find("minAmountUlvar"), &zero})));
            loading_ = false;
            // This needs the book and canBuy's load to be in place, so it follows them. The key is
            // emptied as it is used, so a later load does not pick again an offer the user has
            // dropped.
            if (!wanted_.empty()) pickWanted(std::exchange(wanted_, {}));
            emit offersChanged();
            emit changed();
            // The continuation is taken out before it is called, so it runs once, and one that it
            // sets itself through afterLoad is not wiped.
            if (auto then = std::exchange(then_, nullptr)) then();
        },
        [this](std::exception_ptr failure) {
            // An ended session gives no message, and the notice then stays as it was. The book and
            // config of an earlier load are kept too.
            if (const auto message = MarketHost::failureMessage(host_, failure)) notice_ = Notice{false, *message};
            loading_ = false;
            emit offersChanged();
            emit changed();
            if (auto then = std::exchange(then_, nullptr)) then();
        });
}

void P2PBuyModel::readBalances()
{
    // The service is taken directly, not through connectedService, so that reading balances never
    // changes the page; load() already does that when the session is missing.
    std::shared_ptr<P2PService> service = host_ ? host_->p2p() : nullptr;
    auto session = service ? service->client().session() : std::nullopt;
    if (!session) return;
    balanceTask_.run(
        "p2p-buy-balances",
        [service, address = session->address] {
            JSONRPCClient& rpc = service->rpc();
            auto read = TaskKit::runParallel<BigUInt>({[&rpc, &address] { return P2PPayment::tolkBalance(rpc, address); },
                                                       [&rpc, &address] { return P2PPayment::nativeBalance(rpc, address); }});
            // The order follows the two calls above: the Tolk balance first, then the native one
            // that pays for gas.
            return Balances{std::move(read[0]), std::move(read[1])};
        },
        [this](Balances balances) {
            balances_ = std::move(balances);
            emit changed();
        },
        [](std::exception_ptr) {
            // Without both balances the page shows "…" and neither balance warning.
        });
}

void P2PBuyModel::afterLoad(std::function<void()> then)
{
    // Stored before load() so that the load's callbacks find it.
    then_ = std::move(then);
    load();
    // No running task means load() returned early for want of a session and no callback will come.
    // The continuation has to run now, or reserve() would leave busy_ set.
    if (!loadTask_.isRunning())
        if (auto pending = std::exchange(then_, nullptr)) pending();
}

// The order of the checks decides what the page shows: loading hides everything, then a closed
// market, then an account that may not buy. The pay step also needs a created reservation; without
// one the selection is shown.
P2PBuyModel::Content P2PBuyModel::content() const
{
    if (loading_) return Content::loading;
    if (!P2PFormat::isTrue(in(config_, "buyingEnabled"))) return Content::opensSoon;
    if (canBuy_ == false) return Content::firstGroup;
    if (step_ == Step::pay && created_) return Content::pay;
    return Content::select;
}

int P2PBuyModel::maxLegs() const { return P2PBuy::maxLegs(config_ ? &*config_ : nullptr); }

std::vector<P2PBuy::Pick> P2PBuyModel::pickList() const
{
    std::vector<P2PBuy::Pick> out;
    // Walking order_ gives the picks in the order they were made, which is also the order of the
    // legs sent by reserve().
    for (const std::string& key : order_)
        if (auto found = picks_.find(key); found != picks_.end()) out.push_back(found->second);
    return out;
}

bool P2PBuyModel::valid(const std::string& key) const
{
    auto found = picks_.find(key);
    return found != picks_.end() && P2PBuy::valid(found->second.amount, found->second.ask, minAmount_);
}

bool P2PBuyModel::allValid() const
{
    // The loop below finds no fault in an empty selection, so that case is refused first.
    if (picks_.empty()) return false;
    for (const auto& pick : pickList())
        if (!P2PBuy::valid(pick.amount, pick.ask, minAmount_)) return false;
    return true;
}

std::optional<P2PBuy::Preview> P2PBuyModel::preview() const
{
    return P2PBuy::preview(config_ ? &*config_ : nullptr, pickList(), minAmount_);
}

std::vector<P2PBuyModel::Offer> P2PBuyModel::offers() const
{
    std::vector<Offer> out;
    const Json* asks = in(book_, "asks");
    if (!asks || !asks->array()) return out;
    std::string own;
    // Both addresses are lower-cased because their letter case can differ for the same account.
    // Without a session own stays empty, and the test below keeps an offer without a seller from
    // matching it.
    if (std::shared_ptr<P2PService> service = host_ ? host_->p2p() : nullptr)
        if (auto session = service->client().session()) own = TextCase::lower(session->address);
    for (const Json& element : *asks->array()) {
        Offer offer;
        offer.ask = element.isObject() ? element : Json::emptyObject();
        offer.key = JS::string(offer.ask.find("orderUuid"));
        offer.yours = !own.empty() && TextCase::lower(JS::string(offer.ask.find("seller"))) == own;
        offer.pickable = !offer.yours && !JS::truthy(offer.ask.find("tooSmall"));
        offer.price = q(P2PFormat::usd(offer.ask.find("priceUsd"), 6));
        offer.available = q(P2PFormat::ulvar(offer.ask.find("fillableUlvar"), 4));
        if (auto pick = picks_.find(offer.key); pick != picks_.end()) {
            offer.picked = true;
            offer.amount = pick->second.amount;
            offer.amountValid = P2PBuy::valid(pick->second.amount, pick->second.ask, minAmount_);
        }
        offer.categoryA = JS::number(offer.ask.find("sellerCategory")) == 1;
        offer.seller = q(P2PFormat::shortAddr(JS::string(offer.ask.find("seller"))));
        out.push_back(std::move(offer));
    }
    return out;
}

QString P2PBuyModel::offersTitle() const
{
    QString title = QStringLiteral("Offers ");
    // Two picks with a limit of five read "Offers · 2/5 picked"; with no picks only the plain
    // heading remains.
    if (!picks_.empty())
        title += QStringLiteral("· ") + QString::number(picks_.size()) + QStringLiteral("/") + QString::number(maxLegs()) +
                 QStringLiteral(" picked");
    return title;
}

QString P2PBuyModel::queueNote() const { return P2PBuy::queueNote(book_ ? &*book_ : nullptr); }

void P2PBuyModel::toggle(const Json& ask)
{
    const std::string key = JS::string(ask.isObject() ? ask.find("orderUuid") : nullptr);
    // Removing is tried before the limit is checked, so a full selection can still be reduced. The
    // key leaves picks_ and order_ together.
    if (picks_.count(key)) {
        picks_.erase(key);
        order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
    } else if (pickCount() >= maxLegs()) {
        notice_ = Notice{false, QStringLiteral("You can buy up to ") + QString::number(maxLegs()) +
                                    QStringLiteral(" offers in one payment.")};
    } else {
        add(key, ask);
    }
    emit offersChanged();
    emit changed();
}

// Starts a pick at all the offer can fill, with trailing zeros trimmed. The key is appended to
// order_ without a check for duplicates, so a caller must know it is not picked yet, as toggle and
// pickWanted do.
void P2PBuyModel::add(const std::string& key, const Json& ask)
{
    picks_[key] = P2PBuy::Pick{ask, q(P2PFormat::trimZeros(JS::string(ask.find("fillableUlvar"))))};
    order_.push_back(key);
}

void P2PBuyModel::pickWanted(const std::string& key)
{
    // Only an offer still on the book that this account may buy; one gone or its own stays unpicked.
    for (const Offer& offer : offers())
        if (offer.key == key && offer.pickable && !offer.picked) return add(key, offer.ask);
}

void P2PBuyModel::setAmount(const std::string& key, const QString& amount)
{
    auto found = picks_.find(key);
    // Leaving early on an equal amount stops a field that is set from the model from causing
    // another signal. An amount for an offer no longer picked is dropped.
    if (found == picks_.end() || found->second.amount == amount) return;
    found->second.amount = amount;
    emit changed();
}

std::vector<P2PBuyModel::Line> P2PBuyModel::summaryLines() const
{
    const auto figures = preview();
    const QString none = QStringLiteral("—");
    // The formatter takes a JSON value, hence the wrapping. The 0.0 never reaches the page, since
    // the line shows "—" without figures.
    const Json ulvar(figures ? figures->ulvar : 0.0);
    return {
        {QStringLiteral("You buy"), figures ? q(P2PFormat::ulvar(&ulvar, 4)) : none},
        {QStringLiteral("You pay (about)"), figures ? tolk(figures->total) : none, true},
        // What "Sign & reserve" signs: the payment can never take more than this.
        {QStringLiteral("Most you approve"), figures ? tolkAtMost(figures->maxGross) : none},
        {QStringLiteral("Your Tolk balance"), balances_ ? tolk(balances_->tolk) : QStringLiteral("…"), false, balanceShort()},
        {QStringLiteral("What you get"), QStringLiteral("Unsold Ulvar in a category A position (never withdrawable)")},
    };
}

bool P2PBuyModel::balanceShort() const
{
    if (!balances_) return false;
    const auto figures = preview();
    // Measured against the most that may be taken, not the estimate: a balance of 100 with a total
    // of 98 and a ceiling of 101 is short. Balances not read yet are not short, so they do not
    // hold up a reservation.
    return figures && balances_->tolk < figures->maxGross;
}

bool P2PBuyModel::needsGas() const { return balances_ && balances_->native.isZero(); }

std::optional<std::string> P2PBuyModel::termsVersion() const { return p2pTermsVersion(config_ ? &*config_ : nullptr); }

bool P2PBuyModel::canReserve() const
{
    return allValid() && preview() && !busy_ && !balanceShort() && !needsGas() && termsVersion();
}

void P2PBuyModel::reserve()
{
    std::shared_ptr<P2PService> service = host_ ? host_->p2p() : nullptr;
    // A payment signs the terms it accepts; without their version there is nothing to sign.
    const auto terms = termsVersion();
    // The notice is for a config that was read but carries no terms version. With no config at all
    // the next check returns without a word.
    if (config_ && !terms) {
        notice_ = Notice{false, QString::fromUtf8(termsUnread)};
        emit changed();
        return;
    }
    if (!config_ || !service || !canReserve()) return;
    std::vector<P2PClient::Leg> legs;
    // The price sent is the one stored with the pick, and the amount is the text as typed, not a
    // converted number.
    for (const auto& pick : pickList())
        legs.push_back({JS::string(pick.ask.find("orderUuid")), pick.amount.toStdString(), JS::string(pick.ask.find("priceUsd"))});
    // The config figures are worked out in the capture list below, before the task starts, so a
    // load that replaces config_ meanwhile cannot change what is signed.
    const Json* config = &*config_;
    notice_.reset();
    busy_ = true;
    emit changed();
    // The callbacks can arrive after the page or the host is gone, so they hold watched pointers
    // and test them before use.
    QPointer<P2PBuyModel> self(this);
    QPointer<MarketHost> host = host_;
    // Not tied to the page: a reservation that was signed runs to its end.
    KeyedTask::once(
        host_.data(),
        [service, legs, terms = *terms, bps = P2PBuy::commissionBps(config),
         payer = P2PBuy::feePayer(config), rate = P2PBuy::rate(config)] {
            return service->createPayment(legs, terms, bps, payer, rate);
        },
        [self](Json created) {
            if (!self) return;
            self->created_ = created.isObject() ? std::optional<Json>(std::move(created)) : std::nullopt;
            if (self->created_) self->secondsLeft_ = P2PBuy::secondsLeft(self->created_->find("expiresAt"), self->now());
            // A transfer noted for an earlier reservation must be forgotten, or pay() would open a
            // status page instead of paying this one.
            self->sent_.reset();
            self->step_ = Step::pay;
            self->busy_ = false;
            emit self->offersChanged();
            emit self->changed();
        },
        [self, host](std::exception_ptr failure) {
            const P2PError error = p2pError(failure);
            if (error.isAuthError()) {
                // The visit to the connect page depends on the host alone, so it happens even when
                // the model no longer exists.
                if (host) host->connectFromHere();
                if (!self) return;
                self->busy_ = false;
                emit self->changed();
                return;
            }
            if (!self) return;
            self->notice_ = Notice{false, P2PBuy::buyError(error, self->minAmount_)};
            self->step_ = Step::select;
            emit self->offersChanged();
            emit self->changed();
            // busy_ stays set until the offers have been read again, so the user cannot reserve
            // from the list that was just refused.
            self->afterLoad([self] {
                if (!self) return;
                self->busy_ = false;
                emit self->changed();
            });
        });
}

BigUInt P2PBuyModel::gross() const
{
    // Zero stands for a missing reservation as well as for a figure that is not an integer.
    return BigUInt::jsInteger(JS::string(in(created_, "grossWei"))).value_or(BigUInt());
}

QString P2PBuyModel::payTo() const { return q(JS::string(in(created_, "payTo"))); }

QString P2PBuyModel::exactAmount() const { return q(P2PFormat::wei(gross(), 18)) + QStringLiteral(" Tolk"); }

std::vector<P2PBuyModel::Line> P2PBuyModel::payLines() const
{
    const Json* position = in(created_, "resultingPosition");
    const Json* bought = position && position->isObject() ? position->find("boughtUlvar") : nullptr;
    // Converting to text yields a string even for a missing field, so the line below tests bought
    // itself to tell whether there is a figure.
    const Json boughtText(JS::string(bought));
    const Json* commission = in(created_, "commissionWei");
    return {
        {QStringLiteral("Pay to (collection wallet)"), payTo(), false, false, true},
        {QStringLiteral("Exact amount"), tolk(gross()), true},
        {QStringLiteral("To the last wei"), exactAmount()},
        {QStringLiteral("You buy"), q(P2PFormat::ulvar(bought ? &boughtText : nullptr, 4))},
        {P2PBuy::commissionLabel(P2PBuy::feePayer(config_ ? &*config_ : nullptr)), q(P2PFormat::wei(commission, 2)) + QStringLiteral(" Tolk")},
        {QStringLiteral("Chain"), QString::number(BundleSettings::ulvarChainId()) + QStringLiteral(" (Ulvar EVM)")},
        {QStringLiteral("Time left"), P2PBuy::timeLeft(secondsLeft_), false, expired() || nearlyExpired()},
    };
}

QString P2PBuyModel::payLabel() const
{
    return busy_ ? QStringLiteral("Paying…") : QStringLiteral("Pay ") + tolk(gross());
}

QString P2PBuyModel::paymentPath() const
{
    return QStringLiteral("/p2p/payment/") + q(JS::string(in(created_, "paymentUuid")));
}

void P2PBuyModel::pay()
{
    std::shared_ptr<P2PService> service = host_ ? host_->p2p() : nullptr;
    if (!created_ || !service || busy_ || expired()) return;
    // A transfer for this reservation is out: its status page follows it; nothing is sent again.
    if (sent_) return viewPayment();
    notice_.reset();
    busy_ = true;
    emit changed();
    QPointer<P2PBuyModel> self(this);
    QPointer<MarketHost> host = host_;
    // The path and uuid are copied now, because the callbacks have to work without the model and
    // created_ may change.
    const QString path = paymentPath();
    const std::string uuid = JS::string(in(created_, "paymentUuid"));
    // Not tied to the page: money may be moving, so the answer still leads to the status page.
    KeyedTask::once(
        host_.data(),
        [service, created = *created_, uuid] {
            PayOutcome out;
            try {
                out.paid = service->payCreated(created, kConfirm);
            } catch (...) {
                // The failure is returned as part of the outcome instead of leaving the task, so
                // that the hash of a transfer still under way can travel with it.
                out.failure = std::current_exception();
                const P2PError error = p2pError(out.failure);
                // With the session ended, neither the store nor the chain is asked; the answer
                // leads to the connect page.
                if (error.isAuthError()) return out;
                // A signed transfer the chain holds, or one the core says may still arrive, is
                // never followed by another.
                auto record = service->store().get(uuid);
                // An unsigned record cannot have moved money. The chain is asked only when the
                // message has not already said that the transfer may still arrive.
                if (record && !record->signedTx.empty() &&
                    (error.message() == P2PPayment::mayStillArriveText || P2PPayment::chainHas(service->rpc(), record->txHash)))
                    out.heldHash = record->txHash;
            }
            return out;
        },
        [self, host, path](PayOutcome out) {
            std::optional<Sent> sent;
            std::optional<Notice> notice;
            bool connect = false;
            // Exactly one of sent, notice and connect is set: a paid or held transfer is sent, an
            // ended session connects, and any other failure is a notice that leaves the user on
            // the page.
            if (out.paid) {
                QString sentence;
                // The transfer went out although its registration failed, so this still counts as
                // sent and the sentence warns against paying twice.
                if (out.paid->registrationError)
                    sentence = QStringLiteral("Your Tolk transfer was sent, but the market has not registered it yet: ") +
                               q(*out.paid->registrationError) +
                               QStringLiteral(" It is registered when you return to P2P; do not pay again.");
                sent = Sent{q(out.paid->txHash), sentence};
            } else {
                const P2PError error = p2pError(out.failure);
                if (error.isAuthError()) connect = true;
                else if (out.heldHash) sent = Sent{q(*out.heldHash), q(error.message())};
                else notice = Notice{false, error.message().empty() ? QString::fromUtf8(couldNotSend) : P2PBuy::refusalText(error)};
            }
            if (self) {
                self->busy_ = false;
                // Once set, this makes a later pay() open the status page instead of sending a
                // second transfer.
                if (sent) self->sent_ = sent;
                if (notice) self->notice_ = notice;
                emit self->changed();
            }
            // Navigation comes after the model's update and needs only the host, so the status
            // page opens even if this page was closed meanwhile.
            if (host && connect) host->connectFromHere();
            else if (host && sent) host->goWhenUnlocked(path);
        });
}

void P2PBuyModel::viewPayment()
{
    if (host_ && created_) host_->goWhenUnlocked(paymentPath());
}

void P2PBuyModel::cancel()
{
    // Refused while a reservation or payment is running, which back() does not check.
    if (busy_) return;
    if (host_) host_->goWhenUnlocked(QStringLiteral("/p2p"));
}

void P2PBuyModel::back()
{
    if (host_) host_->goWhenUnlocked(QStringLiteral("/p2p"));
}

void P2PBuyModel::tick()
{
    if (step_ != Step::pay || !created_) return;
    // The time left is worked out from the expiry and the clock on each tick, not counted down, so
    // late or missed ticks add no drift. Nothing is emitted while the second shown stays the same.
    const int left = P2PBuy::secondsLeft(created_->find("expiresAt"), now());
    if (left == secondsLeft_) return;
    secondsLeft_ = left;
    emit changed();
}

} // namespace kovra
