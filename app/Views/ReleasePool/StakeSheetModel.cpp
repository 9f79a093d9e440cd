/*
 * Holds the state behind the stake sheet and takes one stake from typed text to a sent
 * transaction. setAmount() filters the text, review() checks it and freezes a normalised copy in
 * reviewed_, and confirm() sends that copy through the client. The current step is not stored but
 * derived from result_, unknown_ and confirming_. Methods that change the state emit changed()
 * afterwards, and busy_ blocks edits, steps and a second submission while one is running.
 */
#include "Views/ReleasePool/StakeSheetModel.hpp"

#include <cctype>
#include <cmath>
#include <utility>

#include "Backend/UlvarAPIError.hpp"
#include "Encoding/JS.hpp"
#include "Swap/SwapRecords.hpp"
#include "Tesmo/TesmoClient.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

namespace StakeAmount {

namespace {

// The limit is applied to the digits as typed, before trailing zeros are removed, so a 1 followed
// by a point and nineteen zeros is refused.
constexpr int maxDecimals = 18;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<Decimal> limitValue(double limit)
{
    // The limit is a JSON number; its shortest digits are the text the programme sent.
    return Decimal::fromDouble(limit);
}

} // namespace

// Keeps ASCII digits and points only, so "1,234.5" becomes "1234.5". Several points are let
// through here; normalised() refuses them.
QString numberInput(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text)
        if ((c >= u'0' && c <= u'9') || c == u'.') kept += c;
    return kept;
}

// Returns the canonical text of a positive amount, or nothing. "007.50" gives "7.5", ".5" gives
// "0.5" and "5." gives "5", while an empty text, a lone point and any form of zero are refused.
std::optional<std::string> normalised(std::string_view text)
{
    const std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() && fraction.empty()) return std::nullopt;
    if (fraction.size() > maxDecimals) return std::nullopt;
    // The text was split at the first point, so a second one ends up in the fraction and fails
    // this digit check.
    for (std::string_view part : {whole, fraction})
        for (char c : part)
            if (!isDigit(c)) return std::nullopt;
    while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    std::string out = whole.empty() ? "0" : std::string(whole);
    if (!fraction.empty()) out += "." + std::string(fraction);
    if (out == "0") return std::nullopt;
    return out;
}

// Takes the smaller of limit and balance; while the balance is unknown only the limit counts.
QString maxAmount(double limit, const std::optional<Decimal>& balance)
{
    Decimal most = limitValue(limit).value_or(Decimal());
    if (balance && *balance < most) most = *balance;
    if (most.isNegative() || most.isZero()) return QStringLiteral("0");
    // Cuts instead of rounding to nearest, which could pass the balance: 123.456 gives 123.45,
    // whereas 123.46 would be more than the account holds.
    return QString::fromStdString(most.rounded(2, Decimal::Rounding::towardZero).plainText());
}

// An amount equal to the limit is allowed. Text that cannot be read as a number is not reported
// here, since review() rejects it through normalised().
bool tooBig(const QString& amount, double limit)
{
    const auto value = Decimal::leading(amount.toStdString());
    const auto most = limitValue(limit);
    return value && most && *value > *most;
}

bool overBalance(const QString& amount, const std::optional<Decimal>& balance)
{
    // A balance that is not loaded yet does not block the stake.
    if (!balance) return false;
    const auto value = Decimal::leading(amount.toStdString());
    return value && *value > *balance;
}

std::optional<int64_t> categoryId(double id)
{
    // The range check comes before the cast because converting a double outside the range of
    // int64_t is undefined. Up to 1e15 a double holds every whole number exactly; a fraction is
    // cut, so 3.7 becomes 3.
    if (!std::isfinite(id) || id < 1 || id > 1e15) return std::nullopt;
    return static_cast<int64_t>(std::trunc(id));
}

} // namespace StakeAmount

StakeSheetModel::StakeSheetModel(TesmoData::Slot slot, QString address, std::shared_ptr<TesmoClient> client,
                                 TimerSource* timers, QObject* parent)
    : QObject(parent), slot_(std::move(slot)), address_(std::move(address)), client_(std::move(client)),
      timers_(timers ? *timers : TimerSource::main()), balanceTask_(this)
{
}

// The work captures copies of the client and address instead of reaching into the model. Without a
// client or address it yields a default Decimal and sends no request.
void StakeSheetModel::loadBalance()
{
    auto ulvar = client_ ? client_->ulvar() : nullptr;
    const std::string address = address_.toStdString();
    balanceTask_.run(
        "stake-balance:" + address_,
        [ulvar, address] { return ulvar && !address.empty() ? TesmoData::balance(*ulvar, address) : Decimal(); },
        [this](Decimal coins) {
            balance_ = coins;
            emit changed();
        },
        [this](std::exception_ptr) {
            // A failed read also sets a value, so the "…" of balanceText() does not stay forever.
            balance_ = Decimal();
            emit changed();
        });
}

// The order matters: a result wins over an unknown outcome, and both win over the confirmation.
StakeSheetModel::Step StakeSheetModel::step() const
{
    if (result_) return Step::result;
    if (unknown_) return Step::unknown;
    return confirming_ ? Step::confirm : Step::amount;
}

void StakeSheetModel::setAmount(const QString& typed)
{
    if (busy_) return;
    const QString kept = StakeAmount::numberInput(typed);
    // A dropped character still calls for a render: the field shows what was kept.
    if (kept == amount_ && typed == kept) return;
    amount_ = kept;
    emit changed();
}

void StakeSheetModel::applyMax()
{
    if (!canMax() || busy_) return;
    // Set directly, without setAmount(). The sheet then writes it into its field, and the
    // setAmount() call this causes finds no difference.
    amount_ = StakeAmount::maxAmount(slot_.max, balance_);
    emit changed();
}

std::optional<QString> StakeSheetModel::fieldError() const
{
    if (tooBig()) return "Exceeds the " + limitText() + " limit for this category.";
    if (overBalance()) return QString::fromUtf8(overBalanceText);
    return std::nullopt;
}

QString StakeSheetModel::title() const
{
    return QStringLiteral("Stake Ulvar · Category ") + QString::fromStdString(slot_.name);
}

QString StakeSheetModel::limitText() const
{
    const Json limit(slot_.max);
    return QString::fromStdString(TesmoData::ulvar(&limit, 2));
}

QString StakeSheetModel::balanceText() const
{
    if (!balance_) return QStringLiteral("…");
    // The double is used for display only; the checks compare the Decimal.
    const Json coins(balance_->toDouble());
    return QString::fromStdString(TesmoData::ulvar(&coins, 2));
}

QString StakeSheetModel::shortAddress() const
{
    return QString::fromStdString(TesmoData::shortAddress(address_.toStdString()));
}

QString StakeSheetModel::depositAddress() const
{
    return QString::fromStdString(TesmoData::shortAddress(TesmoClient::stakeDepositAddress()));
}

// Reads the frozen amount, so the result page still shows it after amount_ has been cleared. The
// "0" covers renders before the first review.
QString StakeSheetModel::reviewedText() const
{
    return QString::fromStdString((reviewed_.empty() ? std::string("0") : reviewed_) + " Ulvar");
}

std::optional<QString> StakeSheetModel::explorerURL() const
{
    const std::string hash = txHash_.toStdString();
    // Expects "0x" and 64 hex digits, 66 characters in all. Other text from the reply never gets
    // into the link.
    if (hash.size() != 66 || !hash.starts_with("0x")) return std::nullopt;
    for (char c : std::string_view(hash).substr(2))
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    const std::string url = SwapConstants::ulvarExplorerTxPrefix() + hash;
    if (!WalletTokens::isWebLink(url)) return std::nullopt;
    return QString::fromStdString(url);
}

void StakeSheetModel::review()
{
    if (busy_ || step() != Step::amount) return;
    notice_.reset();
    const auto amount = StakeAmount::normalised(amount_.toStdString());
    if (!amount || !StakeAmount::categoryId(slot_.categoryId)) {
        notice_ = QString::fromUtf8(invalidAmount);
        emit changed();
        return;
    }
    // No notice is set here, because fieldError() already supplies the message for both cases.
    if (tooBig() || overBalance()) {
        emit changed();
        return;
    }
    // From here on this copy is what is shown and sent; confirm() does not read amount_ again.
    reviewed_ = *amount;
    confirming_ = true;
    emit changed();
}

void StakeSheetModel::back()
{
    if (busy_ || step() != Step::confirm) return;
    confirming_ = false;
    emit changed();
}

void StakeSheetModel::confirm()
{
    // A second press that arrives before the button is disabled must not send a second stake.
    if (busy_ || step() != Step::confirm || reviewed_.empty()) return;
    const auto category = StakeAmount::categoryId(slot_.categoryId);
    if (!category) return;
    notice_.reset();
    // Set before changed(), so the render it triggers already disables the buttons and locks the
    // sheet.
    busy_ = true;
    emit changed();
    std::shared_ptr<TesmoClient> client = client_;
    const std::string amount = reviewed_;
    const std::string from = address_.toStdString();
    const int64_t id = *category;
    KeyedTask::once(
        this,
        [client, id, amount, from]() -> Json {
            // Thrown inside the work, so a missing client ends in the same failure handler as a
            // failed request.
            if (!client) throw UlvarAPIError::network();
            return client->stake(id, amount, from);
        },
        [this](Json data) {
            const Json* hash = data.isObject() ? data.find("hash") : nullptr;
            txHash_ = JS::truthy(hash) ? QString::fromStdString(JS::string(hash)) : QString();
            // A reply without a hash still counts as success: step() asks whether result_ is set,
            // not whether its text is empty.
            result_ = txHash_;
            confirming_ = false;
            amount_.clear();
            busy_ = false;
            emit changed();
            emit finished();
        },
        [this](std::exception_ptr failure) {
            // confirming_ stays true unless the outcome is unknown, so after an ordinary failure
            // the user is still on the confirmation and can press again.
            busy_ = false;
            bool auth = false, changedAccount = false;
            try {
                std::rethrow_exception(failure);
            } catch (const UlvarAPIError& error) {
                if (error.isAuthError()) {
                    // No notice is set for this case; authFailed() reports it instead.
                    auth = true;
                } else if (error.stake()) {
                    // The signed transfer left and no answer came: it may have gone through.
                    unknown_ = true;
                    confirming_ = false;
                    reloadWhenClosed_ = true;
                    notice_ = QString::fromStdString(error.message());
                } else if (error.code() == UlvarAPIError::stakeAccountChangedCode) {
                    changedAccount = true;
                    notice_ = QString::fromStdString(error.message());
                } else {
                    notice_ = QString::fromStdString(error.message());
                }
            } catch (const std::exception& error) {
                notice_ = QString::fromUtf8(error.what());
            } catch (...) {
                notice_ = QStringLiteral("The stake could not be sent.");
            }
            emit changed();
            emit finished();
            // These signals come last, when the state is settled and the sheet has been rendered
            // unlocked.
            if (auth) emit authFailed();
            if (changedAccount) emit accountChanged();
        });
}

void StakeSheetModel::markCopied()
{
    if (txHash_.isEmpty()) return;
    copied_ = true;
    copyResets_.push_back(timers_.after(copiedFor, [this] {
        // Each press starts its own timer, so an earlier one may already have cleared the flag;
        // the later one then does nothing.
        if (!copied_) return;
        copied_ = false;
        emit changed();
    }));
    emit changed();
}

void StakeSheetModel::done()
{
    if (step() == Step::result) emit staked();
}

} // namespace kovra
