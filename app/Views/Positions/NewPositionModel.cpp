/*
 * Drives the new-deposit page: it reads wallet, configuration and balances, keeps the chosen
 * asset, amount and allocations, fetches estimates for them, and follows a deposit while it runs.
 * load() works on the pool and applyLoad() fills the page from its answer. After that, edits go
 * through inputsChanged(), which refreshes price, bridge estimate and collateral quote. deposit()
 * hands a copy of the inputs to a DepositRun, which a page can leave and take up again.
 * walletAddress_ ties these together: answers of those estimates and of balance reads are dropped
 * when it has changed since the request.
 */
#include "Views/Positions/NewPositionModel.hpp"

#include <atomic>
#include <cmath>
#include <future>
#include <limits>
#include <utility>

#include <QCoreApplication>

#include "Accounts/WalletAddress.hpp"
#include "Base/CancelToken.hpp"
#include "Base/UserSentence.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/Units.hpp"
#include "Vantri/AppStoreDepositStore.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriDepositCards.hpp"
#include "Vantri/VantriNewPositionPortal.hpp"
#include "Vantri/VantriNewPositionRoute.hpp"
#include "Vantri/VantriPortal.hpp"
#include "Vantri/VantriSessionStore.hpp"
#include "Views/Portal/PortalHost.hpp"

namespace kovra {

namespace NP = VantriNewPosition;
using namespace std::chrono_literals;

namespace {

// The step name follow() watches for, to know when to read the balances again.
constexpr std::string_view recordStep = "record";
// Sent as the token in a bridge estimate when the asset is a chain's native coin.
constexpr std::string_view nativeToken = "0x0000000000000000000000000000000000000000";
const double infinity = std::numeric_limits<double>::infinity();

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString numberText(double value)
{
    return QString::fromStdString(Units::jsString(value));
}

// The user's answer to one question, given once; a question nobody answers (its asker gone)
// is refused.
struct Answer {
    std::promise<bool> promise;
    std::atomic<bool> given{false};
    void give(bool yes)
    {
        // The exchange lets just the first answer through; a second set_value on the same promise
        // would throw. The destructor passes the same gate, so it refuses only if no answer came
        // before.
        if (!given.exchange(true)) promise.set_value(yes);
    }
    ~Answer() { give(false); }
};

// Asks on the main thread (`ask` shows the question and answers once) and waits here, on the
// deposit's worker; the main thread never waits. An answer `ask` drops is a refusal.
bool askOnMainThread(std::function<void(std::function<void(bool)>)> ask)
{
    // The pointer is moved into the queued call, so the worker keeps just the future. A copy left
    // here would hold a dropped question open, and the wait below would go on until the deposit
    // was cancelled.
    auto answer = std::make_shared<Answer>();
    std::future<bool> answered = answer->promise.get_future();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [ask = std::move(ask), answer = std::move(answer)]() mutable {
            std::function<void(bool)> reply = [answer](bool yes) { answer->give(yes); };
            // Released before ask runs, so that the reply holds the one reference left. If ask
            // drops the reply, ~Answer refuses at once, even while ask itself is still running.
            answer.reset();
            ask(std::move(reply));
        },
        Qt::QueuedConnection);
    const CancelToken token = CancelToken::current();
    // Waits in steps of 50 ms so that a cancelled deposit does not hang on a user who has not
    // answered. An answer that comes later sets a promise nobody reads.
    while (answered.wait_for(50ms) != std::future_status::ready)
        if (token.isCancelled()) return false;
    return answered.get();
}

} // namespace

// What a load carries from the pool to applyLoad(). The two addresses are kept apart because the
// portal may use another account's wallet than the active one; active tells a late answer from a
// current one.
struct NewPositionModel::Loaded {
    std::string active; // the public key the load was asked for
    std::string wallet; // the portal session's wallet for that account
    bool hasSession = false;
    std::optional<std::string> agentName;
    NP::Page page;
};

// Sets up the handler for account changes and asks for nothing; requests begin with start(). A
// change before that is ignored, because load() reads the account itself.
NewPositionModel::NewPositionModel(PortalHost& host, Ports ports, QObject* parent)
    : QObject(parent)
    , host_(host)
    , timers_(ports.timers ? *ports.timers : TimerSource::main())
    , confirm_(std::move(ports.confirm))
    , review_(std::move(ports.review))
    , loadTask_(this)
    , priceTask_(this)
    , bridgeTask_(this)
    , quoteTask_(this)
    , aprTask_(this)
    , balancesTask_(this)
    , allocations_(NP::defaultAllocations())
{
    connect(&host_, &PortalHost::publicKeyChanged, this, [this] {
        if (!started_) return;
        // Nothing asked for the previous wallet may land on the next one.
        priceTask_.cancel();
        bridgeTask_.cancel();
        quoteTask_.cancel();
        bridgeTimer_.reset();
        quoteTimer_.reset();
        // The keys go with the requests: a loader skips a key it already has, so one left behind
        // could keep a cancelled request from being sent again.
        priceKey_.clear();
        bridgeKey_.clear();
        quoteKey_.clear();
        balancesTask_.cancel();
        // The portal wallet is read again for the new account: until then the page asks for none,
        // and a run it showed is no longer its own (the load takes it up again when the session
        // still chooses its wallet).
        walletAddress_.clear();
        if (run_) {
            // Just the page lets go here. The run itself goes on and can be found again by its
            // wallet.
            attach(nullptr);
            depositing_ = confirmed_ = depDone_ = depPending_ = earlier_ = false;
            depError_.clear();
            depDoneText_.clear();
            progress_ = {};
        }
        emit changed();
        load();
    });
}

NewPositionModel::~NewPositionModel() = default;

QString NewPositionModel::identity(std::initializer_list<QString> parts) const
{
    // The active account and the portal wallet lead each key, so the same asset and amount are
    // asked for again after either changes: "A|W|100" differs from "B|W|100".
    QStringList list;
    list << QString::fromStdString(host_.publicKey().value_or("")) << walletAddress_;
    for (const QString& part : parts) list << part;
    return list.join(QLatin1Char('|'));
}

void NewPositionModel::start()
{
    if (started_) return;
    // Set first, since inputsChanged() does nothing without it. adoptRun() comes before the load
    // so that a page shown again has its run at once; on a first start no wallet is known yet, and
    // applyLoad() looks for a run instead.
    started_ = true;
    adoptRun();
    load();
    loadTopApr();
    inputsChanged();
}

void NewPositionModel::stop()
{
    // A stopped page drops its own requests but keeps run_, balancesTask_ and redirectTimer_. The
    // deposit is still followed, and its end can still refresh the balances. That end is not
    // marked as seen until the page is started again.
    started_ = false;
    loadTask_.cancel();
    priceTask_.cancel();
    bridgeTask_.cancel();
    quoteTask_.cancel();
    aprTask_.cancel();
    bridgeTimer_.reset();
    quoteTimer_.reset();
    priceKey_.clear();
    bridgeKey_.clear();
    quoteKey_.clear();
}

void NewPositionModel::sendToWelcome()
{
    // With the wallet locked the page stays where it is.
    if (host_.state() == AuthSession::State::unlocked) host_.go(QString::fromUtf8(welcomePath), true, {});
}

void NewPositionModel::load()
{
    const std::optional<std::string> key = host_.publicKey();
    std::shared_ptr<AppStoreVantriSessions> sessions = host_.portalSessions();
    std::shared_ptr<VantriClient> client = host_.vantri();
    if (!key || key->empty() || !sessions || !client) {
        // A load sent earlier must not fill the page after it has been sent away.
        loadTask_.cancel();
        sendToWelcome();
        return;
    }
    const std::string active = *key;
    // host_.portalWallet() runs here on the main thread and gives a function, and the worker calls
    // that function; the host itself is not used from the pool.
    loadTask_.run(
        QStringLiteral("load|") + QString::fromStdString(active),
        [client, sessions, active, portalWallet = host_.portalWallet()] {
            Loaded out;
            out.active = active;
            // The portal's wallet for this account, which need not be the account itself.
            out.wallet = portalWallet();
            out.hasSession = sessions->token(out.wallet).has_value();
            // Without a token nothing more is asked for; applyLoad() sees hasSession and leaves
            // for the welcome page.
            if (!out.hasSession) return out;
            out.agentName = sessions->agentName(out.wallet);
            out.page = NP::loadPage(*client->forWallet(out.wallet));
            return out;
        },
        [this](Loaded loaded) { applyLoad(std::move(loaded)); },
        [this, active](std::exception_ptr failure) {
            // A failure for an account that is no longer active says nothing about the present
            // one.
            if (host_.publicKey().value_or("") != active) return;
            // No portal wallet (locked, no EVM account with a key) is said as it is. Saved
            // sessions that could not be read: never the welcome page, whose sign-in would write
            // over them.
            fatalError_ = QString::fromStdString(userSentence(failure, VantriSessionError::unreadable));
            loading_ = false;
            emit changed();
        });
}

// Fills the page from live data or, when no live asset is supported, from the sample. The order
// counts: the wallet is set before adoptRun(), which looks runs up by it, and the run is adopted
// before an asset is chosen, since the default must not replace the asset being sent.
void NewPositionModel::applyLoad(Loaded loaded)
{
    if (host_.publicKey().value_or("") != loaded.active) return;
    if (!loaded.hasSession) {
        sendToWelcome();
        return;
    }
    fatalError_.clear();
    Preloaded page;
    if (loaded.page.config) page.config = *loaded.page.config;
    page.balances = std::move(loaded.page.balances);
    page.briselUlvar = std::move(loaded.page.briselUlvar);
    page.agentName = QString::fromStdString(loaded.agentName.value_or(""));
    page.walletAddress = QString::fromStdString(loaded.wallet);
    const bool configFailed = !loaded.page.config;
    // The same steps as a preloaded page, with a failed configuration read as none.
    walletAddress_ = page.walletAddress;
    agentName_ = page.agentName;
    // A run of this wallet still going, or ended unseen, is what the page shows.
    adoptRun();
    const Json cfgJson = configFailed ? Json() : Json(page.config);
    const Json* cfg = configFailed ? nullptr : &cfgJson;
    std::vector<Asset> live = cfg ? NP::supportedAssets(cfg, page.balances) : std::vector<Asset>{};
    Json working;
    std::vector<Asset> list;
    if (!live.empty()) {
        usingPreviewData_ = false;
        working = cfgJson;
        list = std::move(live);
    } else {
        working = NP::previewConfig();
        // The sample keeps the portal's own limits and bridge setting where the configuration gave
        // them; the other members are the sample's.
        if (cfg)
            for (const char* key : {"brisel_debridge_before", "maximum_deposit_usd", "minimum_deposit_usd"})
                if (const Json* value = cfg->find(key); value && !value->isNull())
                    working.set(key, *value);
        list = NP::supportedAssets(&working, NP::previewBalances());
        usingPreviewData_ = true;
    }
    const double minimum = JS::number(working.find("minimum_deposit_usd"));
    // An absent, zero, negative or non-finite minimum leaves the value from before in place.
    if (std::isfinite(minimum) && minimum > 0) minDeposit_ = minimum;
    maxDeposit_ = NP::maxDeposit(working, maxDeposit_);
    briselDebridgeBefore_ = JS::truthy(working.find("brisel_debridge_before"));
    // Taken from cfg and not from working, so the sample's chains do not get into this list;
    // entries that are not objects are skipped.
    intakeChains_.clear();
    if (cfg)
        if (const Json* chains = cfg->find("chains"); chains && chains->array())
            for (const Json& chain : *chains->array())
                if (chain.object()) intakeChains_.push_back(chain);
    if (page.briselUlvar)
        if (const Json* balance = page.briselUlvar->find("balance"); balance && !balance->isNull())
            for (Asset& asset : list)
                if (asset.tokenId == "tolk" && asset.briselOnly) {
                    // One figure serves as token amount and as dollar value: a balance of 25 shows
                    // as 25 tokens worth $25.
                    asset.balance = asset.balanceUsd = JS::number(balance);
                    break;
                }
    assets_ = std::move(list);
    // Left null with sample data, and refreshBalances() does nothing while it is null.
    config_ = usingPreviewData_ ? Json() : working;
    if ((depositing_ || earlier_) && asset_) {
        // The asset being sent (or that was) stays; its balance is the one just read.
        for (const Asset& now : assets_)
            if (now.tokenId == asset_->tokenId && now.networkId == asset_->networkId) {
                asset_->balance = now.balance;
                asset_->balanceUsd = now.balanceUsd;
            }
    } else if (auto chosen = NP::pickDefaultAsset(assets_)) {
        select(NP::resolveAsset(assets_, chosen->tokenId, chosen->networkId));
    }
    loading_ = false;
    emit changed();
    inputsChanged();
}

// Sends an already loaded page down the same path as load(). The active account serves as the
// wallet when none is named, and hasSession is set so that the page does not leave for the welcome
// page.
void NewPositionModel::show(const Preloaded& page)
{
    Loaded loaded;
    loaded.active = host_.publicKey().value_or("");
    loaded.wallet = page.walletAddress.isEmpty() ? loaded.active : page.walletAddress.toStdString();
    loaded.hasSession = true;
    loaded.agentName = page.agentName.toStdString();
    loaded.page.config = page.config;
    loaded.page.balances = page.balances;
    loaded.page.briselUlvar = page.briselUlvar;
    applyLoad(std::move(loaded));
}

void NewPositionModel::showDeposit(const NP::Progress& progress, const QString& error, bool done, const QString& doneText,
                                   bool running, bool pending, bool earlier)
{
    // Puts a deposit's state on the page with no run behind it. A running one counts as confirmed
    // too, so the page looks as it does after the user's yes.
    depositing_ = confirmed_ = running;
    earlier_ = earlier;
    depPending_ = pending;
    progress_ = progress;
    depError_ = error;
    depDone_ = done;
    depDoneText_ = doneText;
    emit changed();
}

void NewPositionModel::showEstimates(std::optional<JsonObject> bridge, std::optional<NP::CollateralQuote> quote,
                                     std::optional<QString> quoteError, std::optional<double> topApr, double unitPrice)
{
    // Placed without a request. The request keys are not changed, so on a started page a later
    // change of inputs can replace these values.
    bridgeEstimate_ = std::move(bridge);
    collateralQuote_ = std::move(quote);
    collateralError_ = std::move(quoteError);
    topApr_ = topApr;
    unitPrice_ = unitPrice;
    emit changed();
}

void NewPositionModel::select(const std::optional<Asset>& next)
{
    const std::optional<bool> prev = asset_ ? std::optional<bool>(asset_->briselOnly) : std::nullopt;
    asset_ = next;
    if (next) {
        // An exact token count was worked out for the asset chosen before and means nothing for
        // this one.
        exactTokens_.reset();
        // Moving between two assets of the same kind keeps the user's split. Moving to or from a
        // Brisel-only asset, or choosing one where there was none, brings the defaults back.
        if (!prev || *prev != next->briselOnly) allocations_ = NP::defaultAllocations();
    } else if (prev) {
        allocations_ = NP::defaultAllocations();
    }
    // Until the user types or takes a preset, the amount follows the minimum: a minimum of 25 puts
    // "25" in the field, and without a usable minimum it holds "100".
    if (!amountTouched_ && next)
        amount_ = std::isfinite(minDeposit_) && minDeposit_ > 0 ? numberText(minDeposit_) : QStringLiteral("100");
    emit changed();
    inputsChanged();
}

void NewPositionModel::editAmount(const QString& typed)
{
    if (frozen()) return;
    amountTouched_ = true;
    // Typing replaces a token count left by a preset. If it stayed, the quote would still be asked
    // for that count and not for the new amount.
    exactTokens_.reset();
    // Bounded before anything else reads it: a pasted book stays a few characters.
    amount_ = QString::fromStdString(
        DepositCards::filterAmount(typed.left(static_cast<int>(DepositCards::maxAmountInput)).toStdString()));
    emit changed();
    inputsChanged();
}

void NewPositionModel::applyPreset(const QString& label)
{
    if (!asset_ || frozen()) return;
    // A label other than "MAX" and "25%" is treated as 50%.
    const NP::Preset preset = label == QLatin1String("MAX")   ? NP::Preset::all()
                              : label == QLatin1String("25%") ? NP::Preset::share(25)
                                                              : NP::Preset::share(50);
    // Without a usable maximum the preset is given infinity, meaning no cap, rather than a zero or
    // negative limit.
    const double maxD = std::isfinite(maxDeposit_) && maxDeposit_ > 0 ? maxDeposit_ : infinity;
    const auto result = NP::applyPreset(*asset_, preset, DepositCards::cardPrice(*asset_, unitPrice_), maxD);
    if (!result) return;
    amountTouched_ = true;
    // The token count goes beside the dollar text: collateralSize() and the quote prefer it to the
    // amount, and the next edit or choice of asset clears it.
    exactTokens_ = result->exactTokens;
    amount_ = QString::fromStdString(result->amount);
    emit changed();
    inputsChanged();
}

void NewPositionModel::chooseStrategy(const std::string& id)
{
    if ((asset_ && asset_->briselOnly) || frozen()) return;
    allocations_ = NP::selectStrategy(allocations_, id);
    emit changed();
    inputsChanged();
}

void NewPositionModel::setPickerOpen(bool open)
{
    // A frozen page blocks opening alone. Closing must stay possible, or a picker that was open at
    // that moment would be stuck.
    if (pickerOpen_ == open || (open && frozen())) return;
    pickerOpen_ = open;
    emit changed();
}

double NewPositionModel::total() const
{
    // An empty field is read as "0", and text that gives no finite number also counts as 0, so
    // callers can test the total with a plain comparison.
    const std::string text = amount_.isEmpty() ? std::string("0") : amount_.toStdString();
    const double value = NP::parseFloat(text);
    return std::isfinite(value) ? value : 0;
}

bool NewPositionModel::isCollateral() const
{
    // The deposit method decides which estimates apply: a "transfer" asset gets a unit price and a
    // collateral quote, others a bridge estimate. The loaders below clear the side that does not
    // apply.
    return asset_ && asset_->depositMethod && *asset_->depositMethod == "transfer";
}

bool NewPositionModel::submitting() const
{
    // Derived from the reported step and not from depositing_, so it turns true with the run's
    // first step and not at the press. After success, a pending end or a failure, finish() makes
    // it false again.
    return !progress_.step.empty() && !depDone_ && depError_.isEmpty();
}

std::vector<NewPositionModel::Asset> NewPositionModel::pickerAssets() const
{
    std::vector<Asset> out;
    for (const Asset& asset : assets_)
        if (auto resolved = NP::resolveAsset(assets_, asset.tokenId, asset.networkId)) out.push_back(*resolved);
    // Each entry is resolved against the whole list, and one that does not resolve is left out of
    // the picker.
    return out;
}

double NewPositionModel::briselAmount() const
{
    double share = 0;
    if (auto found = allocations_.find("brisel"); found != allocations_.end() && std::isfinite(found->second))
        share = found->second;
    // Rounded half up to six decimals: half of 12.3456789 is 6.17283945, which scales to
    // 6172839.45, and adding 0.5 and taking the floor gives 6.172839.
    return std::floor(total() * share / 100 * 1'000'000 + 0.5) / 1'000'000;
}

double NewPositionModel::collateralSize() const
{
    const double exact = exactTokens_ ? JS::parseNumber(*exactTokens_) : std::nan("");
    // This is a token count when a positive exact one is set and a dollar amount otherwise, so a
    // caller that needs the unit must look at exactTokens_ as well.
    return std::isfinite(exact) && exact > 0 ? exact : total();
}

bool NewPositionModel::showsBridgeCard() const
{
    // An estimate is not enough to show the card: it must also say that the deposit will bridge.
    return !isCollateral() && bridgeEstimate_ && JS::truthy(bridgeEstimate_->find("will_bridge"));
}

bool NewPositionModel::showsCollateralCard() const
{
    return isCollateral() && collateralSize() > 0;
}

const Json* NewPositionModel::quotedTokens() const
{
    return collateralQuote_ ? collateralQuote_->data.find("amount") : nullptr;
}

Json NewPositionModel::summaryTokenAmount() const
{
    // The quoted figure goes first, as the portal gave it. Without one the tokens are worked out
    // from the amount, the unit price and any exact count.
    if (const Json* quoted = quotedTokens()) return *quoted;
    const Json usd(amount_.toStdString());
    const Json price(unitPrice_);
    return Json(NP::tokensForUsd(asset_, &usd, &price, exactTokens_));
}

NP::Cta NewPositionModel::cta() const
{
    const Json tokens = summaryTokenAmount();
    // depositing_ is passed along with submitting() because a run has begun before it reports a
    // first step, for instance while the user is being asked.
    return NP::summaryCta(NP::allocationSum(allocations_), amount_.toStdString(), asset_, paused(),
                          submitting() || depDone_ || depositing_, &tokens);
}

void NewPositionModel::inputsChanged()
{
    // Can be called after any edit: each loader builds a key from the inputs it uses and returns
    // at once if the key is unchanged. That also ends the round started by a price answer, which
    // calls back here.
    if (!started_) return;
    loadUnitPrice();
    loadBridgeEstimate();
    loadCollateralQuote();
}

void NewPositionModel::loadUnitPrice()
{
    const bool collateral = isCollateral();
    const QString key = identity({asset_ ? QString::fromStdString(asset_->networkId) : QString(),
                                  asset_ ? QString::fromStdString(asset_->symbol) : QString(), boolText(collateral)});
    if (key == priceKey_) return;
    // Stored before the checks, so the same inputs are not asked for again, even after a failure.
    // The key contains the wallet, so a page that had none yet asks once the load has set it.
    priceKey_ = key;
    std::shared_ptr<VantriClient> client = host_.vantri();
    const std::string wallet = walletAddress_.toStdString();
    if (!collateral || !asset_ || !client || wallet.empty()) {
        priceTask_.cancel();
        if (unitPrice_ != 0) {
            unitPrice_ = 0;
            emit changed();
        }
        return;
    }
    const std::string chain = asset_->networkId, symbol = asset_->symbol;
    priceTask_.run(
        key,
        [client, wallet, chain, symbol] {
            // Asks for a quote of exactly one token and uses nothing of it but the price.
            const JsonObject answer = NP::fetchCollateralQuote(*client->forWallet(wallet), 1.0, std::nullopt, chain, symbol);
            const Json* data = answer.find("data");
            const double price = data && data->object() ? JS::number(data->find("price_usd")) : 0;
            // 0 means that no price is known; a negative or non-finite figure is turned into it.
            return std::isfinite(price) && price > 0 ? price : 0.0;
        },
        [this, wallet](double price) {
            if (walletAddress_.toStdString() != wallet) return;
            unitPrice_ = price;
            emit changed();
            inputsChanged();
        },
        [this, wallet](std::exception_ptr) {
            if (walletAddress_.toStdString() != wallet) return;
            unitPrice_ = 0;
            emit changed();
            inputsChanged();
        });
}

void NewPositionModel::loadBridgeEstimate()
{
    const bool collateral = isCollateral();
    const double brisel = briselAmount();
    const QString key = identity({boolText(collateral), asset_ ? QString::fromStdString(asset_->network.id) : QString(),
                                  numberText(brisel), asset_ ? QString::fromStdString(asset_->address) : QString()});
    if (key == bridgeKey_) return;
    bridgeKey_ = key;
    // The waiting timer and the request under way go first, so that an estimate for the old amount
    // cannot land on the new one. While the new one is fetched, the estimate on show stays until
    // an answer or a failure replaces it.
    bridgeTimer_.reset();
    bridgeTask_.cancel();
    std::shared_ptr<VantriClient> client = host_.vantri();
    // Written as !(brisel > 0) so that a NaN is refused as well; it would pass a test for brisel
    // <= 0.
    if (collateral || !asset_ || asset_->network.id.empty() || !(brisel > 0) || !client || walletAddress_.isEmpty()) {
        if (bridgeEstimate_) {
            bridgeEstimate_.reset();
            emit changed();
        }
        return;
    }
    // A changed key starts the wait again: amounts of 1, 10 and 100 typed faster than
    // bridgeDebounce lead to one request, for the last of them.
    bridgeTimer_ = timers_.after(bridgeDebounce, [this, key, client] {
        // Only the timer of the current key may ask. The inputs are read after this check, so they
        // are the ones the key was built from.
        if (key != bridgeKey_ || !asset_) return;
        const std::string wallet = walletAddress_.toStdString();
        const std::string chain = asset_->network.id;
        const double amount = briselAmount();
        const std::string token = asset_->isNative ? std::string(nativeToken) : asset_->address;
        // A decimals value of 0 or one that is not finite is sent as none.
        const std::optional<double> decimals =
            std::isfinite(asset_->decimals) && asset_->decimals != 0 ? std::optional<double>(asset_->decimals) : std::nullopt;
        bridgeTask_.run(
            key,
            [client, wallet, chain, amount, token, decimals] {
                return NP::fetchBridgeEstimate(*client->forWallet(wallet), chain, amount, token, decimals);
            },
            [this, wallet](JsonObject estimate) {
                if (walletAddress_.toStdString() != wallet) return;
                bridgeEstimate_ = std::move(estimate);
                emit changed();
            },
            [this, wallet](std::exception_ptr) {
                if (walletAddress_.toStdString() != wallet) return;
                bridgeEstimate_.reset();
                emit changed();
            });
    });
}

void NewPositionModel::loadCollateralQuote()
{
    const bool collateral = isCollateral();
    const QString key = identity({boolText(collateral), numberText(total()), QString::fromStdString(exactTokens_.value_or("")),
                                  asset_ ? QString::fromStdString(asset_->networkId) : QString(),
                                  asset_ ? QString::fromStdString(asset_->symbol) : QString()});
    if (key == quoteKey_) return;
    quoteKey_ = key;
    quoteTimer_.reset();
    quoteTask_.cancel();
    std::shared_ptr<VantriClient> client = host_.vantri();
    const double n = exactTokens_ ? JS::parseNumber(*exactTokens_) : std::nan("");
    // A positive exact count asks by tokens, anything else by dollars, and just one of the two is
    // sent. An exact count of "0.5" asks for 0.5 tokens with no dollar amount; without one, an
    // amount of 100 asks for $100.
    const bool byToken = std::isfinite(n) && n > 0;
    if (!collateral || !asset_ || !client || walletAddress_.isEmpty() || !((byToken ? n : total()) > 0)) {
        // Both are cleared so that neither a quote nor its error outlives the inputs it was for;
        // the signal is sent only if there was something to clear.
        if (collateralQuote_ || collateralError_) {
            collateralQuote_.reset();
            collateralError_.reset();
            emit changed();
        }
        return;
    }
    quoteTimer_ = timers_.after(collateralDebounce, [this, key, client, n, byToken] {
        if (key != quoteKey_ || !asset_) return;
        const std::string wallet = walletAddress_.toStdString();
        const std::string chain = asset_->networkId, symbol = asset_->symbol;
        const double t = total();
        quoteTask_.run(
            key,
            [client, wallet, chain, symbol, n, byToken, t] {
                // A quote counts only when the portal says "ok" as the boolean true.
                return NP::fetchCollateralQuote(*client->forWallet(wallet), byToken ? std::optional<double>(n) : std::nullopt,
                                                byToken ? std::nullopt : std::optional<double>(t), chain, symbol,
                                                VantriClient::OkRule::onlyTrue);
            },
            [this, wallet, n, byToken, t](JsonObject answer) {
                if (walletAddress_.toStdString() != wallet) return;
                const Json* ok = answer.find("ok");
                const Json whole(answer);
                const Json* data = answer.find("data");
                // Both are required: ok as a true boolean, and data as an object. Any other answer
                // is shown as an error, with the portal's message or the fallback text.
                if (ok && ok->isBool() && *ok->boolean() && data && data->object()) {
                    // What was asked is stored beside the answer: by tokens or by dollars, the
                    // token count, and the dollar total at that time.
                    collateralQuote_ = NP::CollateralQuote{*data->object(), byToken, byToken ? n : 0, t};
                    collateralError_.reset();
                } else {
                    collateralQuote_.reset();
                    collateralError_ = QString::fromStdString(NP::portalErrorMessage(&whole, quoteFallback));
                }
                emit changed();
            },
            [this, wallet](std::exception_ptr) {
                if (walletAddress_.toStdString() != wallet) return;
                collateralQuote_.reset();
                collateralError_ = QString::fromUtf8(quoteFallback);
                emit changed();
            });
    });
}

void NewPositionModel::loadTopApr()
{
    std::shared_ptr<VantriClient> client = host_.vantri();
    if (!client) return;
    aprTask_.run(
        QStringLiteral("apr"),
        [client, portalWallet = host_.portalWallet()] {
            return NP::fetchTopPoolApr(*client->forWallet(portalWallet()));
        },
        [this](std::optional<JsonObject> answer) {
            const Json* apr = answer ? answer->find("top_apr_pct") : nullptr;
            // An absent answer or a figure that is not a number leaves the last known rate in
            // place and sends no signal.
            if (!apr || !apr->isNumber() || apr->isBool()) return;
            topApr_ = *apr->number();
            emit changed();
        });
}

// Copies the inputs on the main thread, registers a run for the wallet and starts the work in the
// name of that run, not of the page. The page merely attaches to it, so leaving the page does not
// end the deposit. Refusals that need no run, such as having no asset, are decided before that.
void NewPositionModel::deposit()
{
    // One deposit at a time: a second press before the first has ended, or after it ended done,
    // starts nothing; nor does one while the page shows an earlier run's end.
    if (depositing_ || depDone_ || earlier_) return;
    depError_.clear();
    depDone_ = false;
    depPending_ = false;
    confirmed_ = false;
    depDoneText_.clear();
    progress_ = {};
    if (!asset_) {
        depError_ = QString::fromUtf8(noAssetText);
        emit changed();
        return;
    }
    // Sample data is for looking only: nothing is signed from it.
    if (usingPreviewData_) {
        depError_ = QString::fromUtf8(previewRefused);
        emit changed();
        return;
    }
    std::shared_ptr<VantriClient> client = host_.vantri();
    std::shared_ptr<VantriNewPosition::Store> deposits = host_.deposits();
    std::shared_ptr<VantriPortal> portal = host_.portal();
    // Only for the wallet shown, which the load read from the portal session.
    const std::string shown = walletAddress_.toStdString();
    if (!client || !deposits || shown.empty()) {
        emit changed();
        return;
    }
    // A copy: later edits, prices and quotes on the page do not reach a deposit that has begun.
    NP::DepositInput input;
    input.asset = *asset_;
    input.total = total();
    input.allocations = allocations_;
    input.minDeposit = minDeposit_;
    input.maxDeposit = maxDeposit_;
    input.briselDebridgeBefore = briselDebridgeBefore_;
    input.intakeChains = intakeChains_;
    input.unitPrice = unitPrice_;
    input.exactTokens = exactTokens_;
    input.collateralQuote = collateralQuote_;

    // Read at the press, so the signer is looked up for the account active now, even if the user
    // switches accounts before the worker gets to it.
    const std::optional<std::string> preferred = host_.publicKey();
    DepositRun* run = DepositRuns::of(host_).begin(shown, input, amount_);
    if (!run) { // one of the wallet's runs goes on: that is what the page shows
        adoptRun();
        return;
    }
    // The run needs its asker before the worker starts, because the questions reach this page
    // through the run.
    attach(run);
    depositing_ = true;
    pickerOpen_ = false;
    emit changed();

    // The worker just carries this pointer into calls queued for the main thread and tests it
    // there, since the run may be gone by the time such a call is made.
    QPointer<DepositRun> feed(run);
    const bool reviews = static_cast<bool>(review_);
    KeyedTask::once(
        run,
        [client, deposits, portal, preferred, shown, input, feed, reviews] {
            NP::Environment env;
            env.client = client;
            env.store = deposits;
            if (portal) {
                // The signer is the portal session's account for the active one, and only while
                // that is the wallet the user saw: the review names it, and nothing is signed for
                // another.
                try {
                    VantriPortalSession::PortalAccount account = portal->account(preferred);
                    if (!WalletAddress::same(account.wallet.address, shown))
                        return NP::Outcome::anotherWallet(walletChangedText);
                    env.wallet = account.wallet.address;
                    env.signer = account.keys;
                } catch (const std::exception& error) {
                    // Locked, or no EVM account with a key: said as the run's failure.
                    return NP::Outcome::failed(userSentence(error, "Failed to connect Vantri."));
                }
            }
            // Asked through the page that shows the run when the question comes.
            env.confirm = [feed](const std::string& text) {
                // Holds the worker until the user answers. If the run is gone, the question is not
                // shown and its answer is dropped, which counts as no.
                const bool yes = askOnMainThread([feed, text](std::function<void(bool)> answer) {
                    if (feed) feed->ask(QString::fromStdString(text), std::move(answer));
                });
                // Queued before the run's first report: the page shows it running from here.
                if (yes)
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [feed] {
                            if (feed) feed->confirm();
                        },
                        Qt::QueuedConnection);
                return yes;
            };
            // A review is shown as what it is; without a screen for it, as its text.
            if (reviews)
                env.review = [feed](const NP::DepositReview& asked) {
                    return askOnMainThread([feed, asked](std::function<void(bool)> answer) {
                        if (feed) feed->askReview(asked, std::move(answer));
                    });
                };
            // Shared by copies of the callback, so that the reports are numbered in one series
            // from 1, in the order they were made.
            auto sequence = std::make_shared<std::atomic<uint64_t>>(0);
            env.progress = [feed, sequence](const NP::Progress& report) {
                const uint64_t n = ++*sequence;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [feed, n, report] {
                        if (feed) feed->report(n, report);
                    },
                    Qt::QueuedConnection);
            };
            // With a signing wallet the requests go out in its name; without a portal env.wallet
            // is not set and the client stays as it was given.
            if (env.wallet) env.client = client->forWallet(*env.wallet);
            return NP::deposit(input, env);
        },
        [feed](NP::Outcome outcome) {
            if (feed) feed->finish(std::move(outcome));
        });
}

void NewPositionModel::newDeposit()
{
    // An earlier deposit still unconfirmed is not followed by an offer to send another.
    if (!earlier_ || depPending_) return;
    // Lets go of the ended run and clears its result. Its asset, amount and allocations stay in
    // the form as the starting point for the next deposit.
    attach(nullptr);
    earlier_ = depositing_ = confirmed_ = depDone_ = depPending_ = false;
    depError_.clear();
    depDoneText_.clear();
    progress_ = {};
    emit changed();
    inputsChanged();
}

DepositCards::RunEnd NewPositionModel::runEnd() const
{
    using End = DepositCards::RunEnd;
    // An earlier end is shown as it was; one left pending as a pending end seen as it came.
    if (earlier_) return depPending_ ? End::pending : End::earlier;
    if (depositing_) return End::open;
    // Tested before depDone_, because finish() sets both for a pending end. A failed run has
    // neither and counts as open, so the user can try again.
    if (depPending_) return End::pending;
    return depDone_ ? End::done : End::open;
}

void NewPositionModel::adoptRun()
{
    const std::string wallet = walletAddress_.toStdString();
    if (wallet.empty()) return; // known once the load has read it
    const DepositRuns& runs = DepositRuns::of(host_);
    // A run still going is preferred to one that ended without being seen.
    DepositRun* run = runs.running(wallet);
    if (!run) run = runs.unseen(wallet);
    if (!run || run == run_) {
        // This page followed it while hidden: it has its end in view now.
        if (run && started_ && run->ended()) run->markSeen();
        return;
    }
    attach(run);
    // The page takes over the inputs the run was started with, price and quote included, so that
    // it shows what is being sent and not what the form held.
    const NP::DepositInput& sent = run->input();
    asset_ = sent.asset;
    amount_ = run->amount();
    // Counts as the user's own amount; otherwise a later select() would write the minimum over it.
    amountTouched_ = true;
    allocations_ = sent.allocations;
    exactTokens_ = sent.exactTokens;
    collateralQuote_ = sent.collateralQuote;
    unitPrice_ = sent.unitPrice;
    pickerOpen_ = false;
    depError_.clear();
    depDone_ = depPending_ = false;
    depDoneText_.clear();
    progress_ = {};
    // Both flags come before follow(): without depositing_ it returns at once, even for a run that
    // has ended, and earlier_ keeps finish() from the redirect and the balance refresh.
    depositing_ = true;
    // An end it missed is shown once, with no move to the portfolio: the user has not seen it yet.
    earlier_ = run->ended();
    follow();
    emit changed();
    inputsChanged();
}

void NewPositionModel::attach(DepositRun* run)
{
    // The old run is left first. Otherwise its signals would still call follow() and its questions
    // would still come to this page, mixed with those of the new one.
    if (run_) {
        disconnect(run_, nullptr, this, nullptr);
        run_->dropAsker(this);
    }
    run_ = run;
    if (!run) return;
    run->setAsker({this, confirm_, review_});
    connect(run, &DepositRun::changed, this, &NewPositionModel::follow);
}

void NewPositionModel::follow()
{
    if (!run_ || !depositing_) return;
    // Remembered before it is overwritten, so that the refresh below happens on entering the
    // record step and not on each report within it.
    const std::string reached = progress_.step;
    progress_ = run_->progress();
    confirmed_ = run_->confirmed();
    // The record stage follows a deposit transaction that was mined: its tokens have left, and a
    // run of several allocations goes on for a while.
    if (progress_.step == recordStep && reached != recordStep && !earlier_) refreshBalances();
    if (run_->outcome()) {
        // A stopped page does not count the end as seen; adoptRun() marks it when the page is
        // started again.
        if (started_) run_->markSeen();
        finish(*run_->outcome());
    }
    emit changed();
}

void NewPositionModel::finish(const NP::Outcome& outcome)
{
    // Cleared for each kind of end, and follow() then ignores later signals from this run.
    depositing_ = false;
    switch (outcome.kind) {
    case NP::Outcome::Kind::done: {
        depDoneText_ = QString::fromStdString(outcome.message);
        depDone_ = true;
        if (earlier_) break;
        // The delay is in seconds: 1.5 becomes 1500 ms below. A negative or non-finite one means
        // no wait.
        const double delay = std::isfinite(outcome.delay) && outcome.delay > 0 ? outcome.delay : 0;
        redirectTimer_ = timers_.after(std::chrono::milliseconds(static_cast<int64_t>(delay * 1000)), [this] {
            // Checked when the timer fires and not when it is set, since the user may have left
            // the page or locked the wallet during the delay.
            if (host_.basePath() == QLatin1String(pagePath) && host_.state() == AuthSession::State::unlocked)
                host_.go(QStringLiteral("/vantri"), false, {});
        });
        break;
    }
    case NP::Outcome::Kind::pending:
        // Sent and not yet confirmed: never a failure, and never an invitation to send again.
        depDoneText_ = QString::fromStdString(outcome.message);
        depDone_ = true;
        depPending_ = true;
        // An empty hash must not wipe out one that the progress reports already brought.
        if (!outcome.tx.empty()) progress_.tx = outcome.tx;
        break;
    case NP::Outcome::Kind::failed:
        depError_ = QString::fromStdString(outcome.message);
        // submitting() looks at the step as well as the error, so clearing it ends the busy state
        // even if the message is empty.
        progress_.step.clear();
        depDone_ = false;
        // The session chose another wallet than the one shown: the page loads the session's.
        if (outcome.walletChanged && started_ && !earlier_) load();
        break;
    case NP::Outcome::Kind::cancelled: break;
    }
    // A run that ended before the page was opened left the balances the page has just read.
    if (outcome.kind != NP::Outcome::Kind::cancelled && !earlier_) refreshBalances();
}

void NewPositionModel::refreshBalances()
{
    std::shared_ptr<VantriClient> client = host_.vantri();
    const std::string wallet = walletAddress_.toStdString();
    // Real balances must not be matched against sample assets, and without a configuration there
    // is nothing to build the fresh list from.
    if (!client || wallet.empty() || usingPreviewData_ || config_.isNull()) return;
    balancesTask_.run(
        QStringLiteral("balances|") + QString::fromStdString(wallet),
        [client, wallet] {
            return NP::loadMultiChainBalances(*client->forWallet(wallet));
        },
        [this, wallet](NP::Balances balances) {
            if (walletAddress_.toStdString() != wallet) return;
            // The fresh list is just a source of figures, matched by token and network. The list
            // on the page keeps its assets and their order, and an asset not found in it keeps its
            // last balance.
            const std::vector<Asset> fresh = NP::supportedAssets(&config_, balances);
            auto update = [&](Asset& asset) {
                if (asset.tokenId == "tolk" && asset.briselOnly) return; // its balance is Brisel's own
                for (const Asset& now : fresh)
                    if (now.tokenId == asset.tokenId && now.networkId == asset.networkId) {
                        asset.balance = now.balance;
                        asset.balanceUsd = now.balanceUsd;
                        return;
                    }
            };
            for (Asset& asset : assets_) update(asset);
            // The chosen asset is a copy and not an entry of assets_, so it needs an update of its
            // own.
            if (asset_) update(*asset_);
            emit changed();
        });
}

} // namespace kovra
