/*
 * Follows one P2P payment and turns the market's answer into the texts and rows of its status
 * page. start() makes the first load and a repeating timer; each load fetches the payment on a
 * worker, brings the local store's record in line with a final status, and hands payment and
 * stored hash back together, after which changed() announces them. The getters work out their
 * values from payment_ and localHash_ on each call. Once the payment is final, timer ticks no
 * longer load.
 */
#include "Views/Market/P2PPaymentStatusModel.hpp"

#include <QDesktopServices>
#include <QUrl>

#include "Encoding/JS.hpp"
#include "P2P/P2PFormat.hpp"
#include "P2P/P2PService.hpp"
#include "Views/Market/P2PRules.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Treats a null object, a non-object and a missing key alike, as null, so callers can look things
// up before any payment has arrived.
const Json* in(const Json* object, std::string_view key) { return object && object->isObject() ? object->find(key) : nullptr; }

QString tolk(const Json* wei) { return q(P2PFormat::wei(wei, 2)) + QStringLiteral(" Tolk"); }

const JsonArray* list(const Json* payment, std::string_view key)
{
    const Json* value = in(payment, key);
    return value ? value->array() : nullptr;
}

// Carries both results from the worker in one piece, so payment and hash are published together.
struct Loaded {
    Json payment;
    std::string localHash; // the transfer sent from here, when the store holds one
};

} // namespace

P2PPaymentStatusModel::P2PPaymentStatusModel(MarketHost& host, QString paymentUuid, TimerSource& timers, QObject* parent)
    : QObject(parent), host_(&host), paymentUuid_(std::move(paymentUuid)), timers_(timers), loadTask_(this)
{
    opener = [](const QString& link) { QDesktopServices::openUrl(QUrl(link, QUrl::StrictMode)); };
}

void P2PPaymentStatusModel::start()
{
    load();
    if (!poll_) poll_ = timers_.every(std::chrono::seconds(pollSeconds), [this] { tick(); });
}

void P2PPaymentStatusModel::load()
{
    std::shared_ptr<P2PService> service = MarketHost::connectedService(host_);
    if (!service) return;
    if (!resumed_) {
        // Set before the request, since its ending calls load() again: without the flag each load
        // would start another resume, without end. With no service the flag stays as it was, so a
        // later load can still do it.
        resumed_ = true;
        // The buyer's unfinished transfers are finished beside the first answer, not before it;
        // the page reloads when that ends. The service runs one finishing at a time.
        KeyedTask::once(
            this, [service] { return service->resume(P2PPayment::Confirm{30, 2}); },
            [this](std::vector<std::string>) { load(); });
    }
    loadTask_.run(
        "p2p-payment",
        [service, uuid = paymentUuid_.toStdString()] {
            Loaded loaded;
            loaded.payment = service->client().payment(uuid);
            // Anything but an object becomes an empty one, so payment_, once set, can always be
            // searched with find().
            if (!loaded.payment.isObject()) loaded.payment = Json::emptyObject();
            P2PPayment::Store& store = service->store();
            // Only the record of this page's payment is touched, whatever uuid the answer names.
            if (JS::string(loaded.payment.find("paymentUuid")) == uuid && P2PFormat::isFinal(loaded.payment)) {
                const std::string status = JS::string(loaded.payment.find("status"));
                if (status == "EXPIRED" || status == "FAILED") {
                    store.remove(uuid);
                } else {
                    store.update(uuid, [](P2PPayment::Pending& record) {
                        record.registered = true;
                        record.done = true;
                    });
                }
            }
            // Read after the store changes above: a record just removed leaves localHash empty, so
            // an expired or failed payment shows no hash but the one in the answer.
            if (auto record = store.get(uuid)) loaded.localHash = record->txHash;
            return loaded;
        },
        [this](Loaded loaded) {
            payment_ = std::move(loaded.payment);
            localHash_ = q(loaded.localHash);
            error_.reset();
            loading_ = false;
            emit changed();
        },
        [this](std::exception_ptr failure) {
            // payment_ is kept on failure, so tick() goes on loading an unfinished payment and the
            // next good answer clears the error. A failure without a message leaves error_ as it
            // was.
            if (const auto message = MarketHost::failureMessage(host_, failure)) error_ = *message;
            loading_ = false;
            emit changed();
        });
    emit changed();
}

void P2PPaymentStatusModel::tick()
{
    // Skips while a load runs, as a new one would replace it: with answers slower than the timer,
    // none would ever arrive. Until a first payment is held, the timer does nothing.
    if (!payment_ || P2PFormat::isFinal(*payment_) || loadTask_.isRunning()) return;
    load();
}

QString P2PPaymentStatusModel::subtitle() const
{
    return paymentUuid_.isEmpty() ? QString() : q(P2PFormat::shortAddr(paymentUuid_.toStdString()));
}

P2PPaymentStatusModel::Content P2PPaymentStatusModel::content() const
{
    // Order matters: loading shows only before the first payment, so polls don't blank the page,
    // and an error outranks the older payment still held. Not found remains for a load that ended
    // with neither payment nor message.
    if (loading_ && !payment_) return Content::loading;
    if (error_) return Content::error;
    if (payment_) return Content::payment;
    return Content::notFound;
}

bool P2PPaymentStatusModel::failed() const { return payment_ && P2PPaymentTexts::failed(*payment_); }

bool P2PPaymentStatusModel::settled() const { return payment_ && JS::string(payment_->find("status")) == "SETTLED"; }

std::vector<P2PPaymentTexts::Step> P2PPaymentStatusModel::steps() const
{
    return P2PPaymentTexts::steps(payment_ ? *payment_ : Json::emptyObject());
}

QString P2PPaymentStatusModel::waiting() const
{
    if (!payment_ || JS::string(payment_->find("status")) != "PENDING") return {};
    const QString left = P2PPaymentTexts::countdown(payment_->find("expiresAt"), host_ ? host_->now() : std::chrono::system_clock::now());
    return QStringLiteral("Waiting for your Tolk transfer. ") + left +
           (left.isEmpty() ? QString() : QStringLiteral(" ")) +
           QStringLiteral("If the hash wasn't registered, the backend still settles a matching transfer automatically.");
}

std::vector<P2PPaymentStatusModel::Line> P2PPaymentStatusModel::summaryLines() const
{
    const Json* payment = payment_ ? &*payment_ : nullptr;
    return {
        {QStringLiteral("Status"), q(JS::string(in(payment, "status"))), failed()},
        {QStringLiteral("Amount"), tolk(in(payment, "grossWei"))},
        {QStringLiteral("Pay to"), q(P2PFormat::shortAddr(JS::string(in(payment, "payTo"))))},
    };
}

QString P2PPaymentStatusModel::txHash() const
{
    const Json* hash = payment_ ? payment_->find("txHash") : nullptr;
    if (JS::truthy(hash)) return q(JS::string(hash));
    return localHash_;
}

QString P2PPaymentStatusModel::txShort() const { return q(P2PFormat::shortAddr(txHash().toStdString())); }

// True exactly when txHash() falls back on the stored hash: the answer names none, or an empty
// one, and localHash_ has one.
bool P2PPaymentStatusModel::txFromHere() const
{
    return payment_ && !JS::truthy(payment_->find("txHash")) && !localHash_.isEmpty();
}

QString P2PPaymentStatusModel::txLink() const { return P2PPaymentTexts::explorerLink(txHash().toStdString()); }

QString P2PPaymentStatusModel::failureSentence() const
{
    return payment_ ? P2PPaymentTexts::failureSentence(*payment_) : QString();
}

std::vector<P2PPaymentStatusModel::Leg> P2PPaymentStatusModel::legs() const
{
    std::vector<Leg> out;
    const JsonArray* legs = list(payment_ ? &*payment_ : nullptr, "legs");
    if (!legs) return out;
    for (const Json& element : *legs) {
        const Json leg = element.isObject() ? element : Json::emptyObject();
        const std::string status = JS::string(leg.find("status"));
        QString shown = q(status);
        // Only the shown text loses its underscores; the comparisons below use the raw status.
        // CAPPED sets both flags, capped and finished, while SETTLED sets just the last.
        shown.replace(QLatin1Char('_'), QLatin1Char(' '));
        out.push_back({tolk(leg.find("grossWei")), q(P2PFormat::ulvar(leg.find("requestedUlvar"), 4)),
                       q(P2PFormat::ulvar(leg.find("filledUlvar"), 4)), status == "CAPPED",
                       q(WalletTokens::fixed(JS::number(leg.find("unitsMoved")), 4)), shown,
                       status == "SETTLED" || status == "CAPPED"});
    }
    return out;
}

std::vector<P2PPaymentStatusModel::Refund> P2PPaymentStatusModel::refunds() const
{
    std::vector<Refund> out;
    const JsonArray* refunds = list(payment_ ? &*payment_ : nullptr, "refunds");
    if (!refunds) return out;
    for (const Json& element : *refunds) {
        const Json refund = element.isObject() ? element : Json::emptyObject();
        QString amount = tolk(refund.find("amountWei"));
        if (JS::truthy(refund.find("waitingForApproval"))) amount += QStringLiteral(" · being approved");
        const Json* hash = refund.find("txHash");
        out.push_back({amount, q(JS::string(refund.find("status"))),
                       JS::truthy(hash) ? P2PPaymentTexts::explorerLink(JS::string(hash)) : QString()});
    }
    return out;
}

bool P2PPaymentStatusModel::refundOnTheWay() const
{
    const Json* status = payment_ ? payment_->find("refundStatus") : nullptr;
    // string() is checked first, so a refundStatus that is missing or not text counts as no refund
    // on the way.
    return status && status->string() && *status->string() == "PENDING";
}

void P2PPaymentStatusModel::openLink(const QString& link)
{
    // An empty opener is allowed and makes links do nothing.
    if (link.isEmpty() || !WalletTokens::isWebLink(link.toStdString()) || !opener) return;
    opener(link);
}

void P2PPaymentStatusModel::back()
{
    if (host_) host_->goWhenUnlocked(QStringLiteral("/p2p"));
}

void P2PPaymentStatusModel::viewPosition()
{
    if (host_) host_->goWhenUnlocked(QStringLiteral("/p2p/position"));
}

} // namespace kovra
