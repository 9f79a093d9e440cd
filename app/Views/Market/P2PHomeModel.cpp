/*
 * Loads the market's configuration, order book and recent trades on a worker, keeps the answers as
 * JSON, and formats them into texts when the page asks for asks, stats or fills. load() publishes
 * through changed(), once when it begins and again when it ends; start() also sets off a
 * background resume for a signed-in user. The formatted asks are cached between calls, since a
 * refresh often brings the same offers. Navigation goes through the host, which is held weakly and
 * may be gone.
 */
#include "Views/Market/P2PHomeModel.hpp"

#include <unordered_map>

#include <QThreadPool>

#include "Encoding/JS.hpp"
#include "Network/TaskKit.hpp"
#include "P2P/P2PPayment.hpp"
#include "P2P/P2PService.hpp"
#include "Views/Market/P2PRules.hpp"

namespace kovra {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// A member of an object, or absent.
const Json* in(const Json* object, std::string_view key)
{
    return object && object->isObject() ? object->find(key) : nullptr;
}

// A member that must be an object, else an empty object.
const Json& objectIn(const Json* object, std::string_view key)
{
    // Static, because callers keep the returned reference; a local object would be gone by the
    // time they read it.
    static const Json empty = Json::emptyObject();
    const Json* value = in(object, key);
    return value && value->isObject() ? *value : empty;
}

// A member's list elements, each an object (anything else an empty object).
std::vector<Json> objectsIn(const Json* object, std::string_view key)
{
    std::vector<Json> out;
    const Json* value = in(object, key);
    if (!value || !value->array()) return out;
    // A bad element is replaced, not skipped, so the result has as many entries as the list.
    for (const Json& element : *value->array()) out.push_back(element.isObject() ? element : Json::emptyObject());
    return out;
}

// What the worker hands to the main thread. When error is set, the handler ignores the other
// fields, including a configuration fetched in the same load. A configuration answer that is not
// an object leaves config empty without setting configFailed.
struct Loaded {
    std::optional<Json> config;
    bool configFailed = false;
    std::optional<Json> book;
    std::optional<Json> trades;
    std::optional<QString> error;
};

} // namespace

P2PHomeModel::P2PHomeModel(MarketHost& host, QObject* parent) : QObject(parent), host_(&host), task_(this) {}

std::optional<P2PClient::Session> P2PHomeModel::session() const
{
    auto service = host_ ? host_->p2p() : nullptr;
    return service ? service->client().session() : std::nullopt;
}

void P2PHomeModel::start()
{
    load();
    std::shared_ptr<P2PService> service = host_ ? host_->p2p() : nullptr;
    // The resume needs a session; without one, start() is just a load.
    if (!service || !service->client().session()) return;
    ++resumes_;
    // The service runs one resume at a time and outlives every page; nothing here waits for it
    // or cancels it, and what it registered is not shown.
    QThreadPool::globalInstance()->start([service] {
        // Everything is caught because an exception that escapes a pool thread's task would end
        // the program.
        try {
            service->resume(P2PPayment::Confirm{30, 2});
        } catch (...) {
        }
    });
}

void P2PHomeModel::load()
{
    loading_ = true;
    error_.reset();
    emit changed();
    std::shared_ptr<P2PService> service = host_ ? host_->p2p() : nullptr;
    // Without a service the load ends at once: the configuration is dropped and marked failed,
    // which is what screen() then goes by, while the earlier book and trades stay.
    if (!service) {
        configFailed_ = true;
        config_.reset();
        loading_ = false;
        emit changed();
        return;
    }
    task_.run(
        "p2p-home",
        [service] {
            // The reference holds because the lambda's captured shared pointer keeps the service,
            // and so its client, alive for the whole run.
            P2PClient& client = service->client();
            Loaded out;
            // The configuration is asked for first and on its own, so its failure is only noted
            // and the book is still fetched. Cancellation is rethrown, otherwise a cancelled load
            // would look like a failed configuration.
            try {
                Json config = client.config();
                if (config.isObject()) out.config = std::move(config);
            } catch (const CancelledError&) {
                throw;
            } catch (...) {
                out.configFailed = true;
            }
            // The book and the trades side by side; a failed trades fetch only hides the trades.
            try {
                auto answers = TaskKit::runParallel<std::optional<Json>>({
                    [&client]() -> std::optional<Json> {
                        try {
                            return client.orderBook("price", 50);
                        } catch (const P2PError& error) {
                            // These two codes are an answer rather than a failure: the book stays
                            // empty and no error is reported. Other codes are rethrown and become
                            // the error text below.
                            if (error.code() == "P2P_DISABLED" || error.code() == "P2P_NOT_CONFIGURED") return std::nullopt;
                            throw;
                        }
                    },
                    [&client]() -> std::optional<Json> {
                        try {
                            return client.trades(20);
                        } catch (const CancelledError&) {
                            throw;
                        } catch (...) {
                            return std::nullopt;
                        }
                    },
                });
                if (answers[0] && answers[0]->isObject()) out.book = std::move(answers[0]);
                if (answers[1] && answers[1]->isObject()) out.trades = std::move(answers[1]);
            } catch (const CancelledError&) {
                throw;
            } catch (...) {
                // The failure travels as text inside the result, so it arrives in the success
                // handler, which decides what to keep.
                out.error = QString::fromStdString(p2pError(std::current_exception()).message());
            }
            return out;
        },
        [this](Loaded loaded) {
            if (loaded.error) {
                // The earlier figures stay; only the book's card reports the failure.
                error_ = std::move(loaded.error);
            } else {
                config_ = std::move(loaded.config);
                configFailed_ = loaded.configFailed;
                book_ = std::move(loaded.book);
                trades_ = std::move(loaded.trades);
            }
            loading_ = false;
            emit changed();
        },
        [this](std::exception_ptr failure) {
            // Reached when the worker itself throws; like a failed book, it leaves the earlier
            // figures in place.
            error_ = QString::fromStdString(p2pError(failure).message());
            loading_ = false;
            emit changed();
        });
}

void P2PHomeModel::show(std::optional<Json> config, std::optional<Json> book, std::optional<Json> trades)
{
    // Stops a load under way first, so that its answers do not replace the ones given here.
    task_.cancel();
    config_ = std::move(config);
    // Reads the member, not the parameter, which has already been moved from.
    configFailed_ = !config_;
    book_ = std::move(book);
    trades_ = std::move(trades);
    error_.reset();
    loading_ = false;
    emit changed();
}

P2PFormat::Screen P2PHomeModel::screen() const
{
    return P2PFormat::screen(loading_, config_ ? &*config_ : nullptr, configFailed_);
}

bool P2PHomeModel::buyingEnabled() const
{
    return config_ && P2PFormat::isTrue(config_->find("buyingEnabled"));
}

// One of three things is enough: a last price, at least one fill, or a reference market price.
// Trades holding only an empty fills list show nothing.
bool P2PHomeModel::showTrades() const
{
    if (!trades_) return false;
    const Json* fills = trades_->find("fills");
    return JS::truthy(trades_->find("lastPriceUsd")) || (fills && fills->array() && !fills->array()->empty()) ||
           JS::truthy(trades_->find("referenceMarketPrice"));
}

QString P2PHomeModel::subtitle() const
{
    QString text = QStringLiteral("Release pool order book");
    if (auto live = session()) text += QStringLiteral(" · ") + q(P2PFormat::shortAddr(live->address));
    return text;
}

QStringList P2PHomeModel::bookHeaders() const
{
    // The payout estimate is named too: a second Ulvar figure beside the amount would read as
    // part of the offer.
    QStringList headers = {QStringLiteral("Price / Ulvar"), QStringLiteral("Amount"), QStringLiteral("Est. payout / month"),
                           QStringLiteral("Seller"), QStringLiteral("Age")};
    // The blank heading stands over the buy button's column, so there are six headings with buying
    // enabled and five without.
    if (buyingEnabled()) headers << QString();
    return headers;
}

std::vector<P2PHomeModel::Ask> P2PHomeModel::asks() const
{
    std::vector<Ask> out;
    const auto live = session();
    const QString own = live ? q(live->address).toLower() : QString();
    const auto now = host_ ? host_->now() : std::chrono::system_clock::now();
    const Json* list = in(book_ ? &*book_ : nullptr, "asks");
    const JsonArray* offers = list ? list->array() : nullptr;
    // An offer's texts but its age follow from the offer and the session's address alone: a
    // refresh that brings the same offers formats only their ages again, and one offer changed
    // formats that offer. The texts are kept by the offer's place, else by its id.
    if (own != formattedFor_) formatted_.clear();
    // The cached texts include whether the offer can be bought, which depends on the user's own
    // address, so entries made for another address must not be reused.
    formattedFor_ = own;
    // The cache is moved aside and refilled in the new order. Entries that no offer claims go away
    // with this local list, so the cache never outgrows the current book.
    std::vector<Formatted> earlier = std::move(formatted_);
    formatted_.clear();
    // Marks entries already handed out. Their contents have been moved away, so giving one out
    // twice would yield a hollow row.
    std::vector<bool> taken(earlier.size(), false);
    std::unordered_map<QString, std::size_t> earlierById;
    // The earlier entry of the same offer, taken from `earlier`; none for an offer new or changed.
    const auto reuse = [&](std::size_t at, const Json& offer) -> Formatted* {
        // The same place is tried first, which settles an unchanged book without building the id
        // map. If A, B, C becomes N, A, B, C, N matches nothing and is formatted, while A, B and C
        // miss by place but are found by id at 0, 1 and 2.
        if (at < earlier.size() && !taken[at] && earlier[at].offer == offer) {
            taken[at] = true;
            return &earlier[at];
        }
        // Built on the first miss only. emplace keeps the first entry when an id occurs twice.
        if (earlierById.empty())
            for (std::size_t i = 0; i < earlier.size(); ++i) earlierById.emplace(earlier[i].ask.orderUuid, i);
        const auto found = earlierById.find(q(JS::string(offer.find("orderUuid"))));
        // A matching id is not enough: the whole offer must be equal, so one whose price or amount
        // changed is formatted again.
        if (found == earlierById.end() || taken[found->second] || !(earlier[found->second].offer == offer)) return nullptr;
        taken[found->second] = true;
        return &earlier[found->second];
    };
    static const Json notAnObject = Json::emptyObject();
    if (offers) {
        out.reserve(offers->size());
        formatted_.reserve(offers->size());
    }
    for (std::size_t i = 0; offers && i < offers->size(); ++i) {
        // Both choices are lasting objects, so the reference binds without copying the offer. An
        // element that is not an object still gives a row.
        const Json& offer = (*offers)[i].isObject() ? (*offers)[i] : notAnObject;
        if (Formatted* kept = reuse(i, offer)) {
            formatted_.push_back(std::move(*kept));
        } else {
            Ask ask;
            ask.price = q(P2PFormat::usd(offer.find("priceUsd"), 6));
            ask.amount = q(P2PFormat::ulvar(offer.find("fillableUlvar"), 4));
            ask.tooSmall = JS::truthy(offer.find("tooSmall"));
            const Json& payout = objectIn(&offer, "estPayoutPerMonth");
            ask.payout = q(P2PFormat::ulvar(payout.find("ulvar"), 2));
            const Json* usd = payout.find("usd");
            // The dollar estimate is optional; without it the payout shows the Ulvar figure alone.
            if (usd && !usd->isNull()) ask.payout += QStringLiteral(" · ") + q(P2PFormat::usd(usd, 2));
            ask.categoryA = JS::number(offer.find("sellerCategory")) == 1;
            const std::string seller = JS::string(offer.find("seller"));
            ask.seller = q(P2PFormat::shortAddr(seller));
            // Both sides are lowered because addresses may differ only in letter case: 0xAB and
            // 0xab are the same seller. Without a session no offer counts as the user's own.
            const bool mine = live && q(seller).toLower() == own;
            ask.buyEnabled = !ask.tooSmall && !mine;
            ask.orderUuid = q(JS::string(offer.find("orderUuid")));
            formatted_.push_back({offer, std::move(ask)});
        }
        // Kept and new entries meet here, and the age is set for both because it changes with the
        // clock. The row is copied out, leaving the cache its own copy for the next call.
        Ask& ask = formatted_.back().ask;
        ask.age = q(P2PFormat::timeAgo(JS::number(offer.find("createdAt")), now));
        out.push_back(ask);
    }
    return out;
}

std::vector<P2PHomeModel::Stat> P2PHomeModel::stats() const
{
    const Json* trades = tradesValue();
    const Json* last = in(trades, "lastPriceUsd");
    const Json& h24 = objectIn(trades, "h24");
    const Json& d30 = objectIn(trades, "d30");
    const Json* vwap = h24.find("vwapUsd");
    const QString none = QStringLiteral("—");
    return {
        {QStringLiteral("Last price"), JS::truthy(last) ? q(P2PFormat::usd(last, 6)) : none},
        {QStringLiteral("24h volume"), q(P2PFormat::ulvar(h24.find("volumeUlvar"), 2))},
        {QStringLiteral("24h VWAP"), JS::number(vwap) > 0 ? q(P2PFormat::usd(vwap, 6)) : none},
        {QStringLiteral("30d volume"), q(P2PFormat::ulvar(d30.find("volumeUlvar"), 2))},
    };
}

std::vector<P2PHomeModel::Fill> P2PHomeModel::fills() const
{
    std::vector<Fill> out;
    const auto now = host_ ? host_->now() : std::chrono::system_clock::now();
    for (const Json& fill : objectsIn(tradesValue(), "fills")) {
        // Caps the list at shownFills, taking fills in the order received.
        if (static_cast<int>(out.size()) >= shownFills) break;
        out.push_back({q(P2PFormat::timeAgo(JS::number(fill.find("time")), now)), q(P2PFormat::usd(fill.find("priceUsd"), 6)),
                       q(P2PFormat::ulvar(fill.find("amountUlvar"), 4)), JS::truthy(fill.find("washSuspect"))});
    }
    return out;
}

void P2PHomeModel::open(const MarketHost::Route& route)
{
    if (!host_) return;
    // A signed-in user goes straight to the route; anyone else is sent to connect, with the route
    // handed over together with its parameters.
    if (signedIn()) host_->goWhenUnlocked(route);
    else host_->connectFor(route);
}

void P2PHomeModel::needConnect(const QString& path) { open({path, {}}); }

void P2PHomeModel::buyOffer(const QString& orderUuid)
{
    // The offer's id travels as a route parameter under the host's key, so it also goes along when
    // the user has to connect first.
    open({QStringLiteral("/p2p/buy"), {{QString::fromUtf8(MarketHost::buyOfferKey), orderUuid}}});
}

void P2PHomeModel::openConnect()
{
    // Goes to connect whether or not there is a session, unlike open().
    if (host_) host_->connectFor({QStringLiteral("/p2p"), {}});
}

void P2PHomeModel::back()
{
    if (host_) host_->goWhenUnlocked(QStringLiteral("/release-pool"));
}

} // namespace kovra
