/*
 * Decides what the reposition dialog shows and what it may send. The maximum is fetched on a
 * worker, edits are kept as cleaned text, and amountMicroUsd() turns that text into the one
 * integer that the checks and the signing share. A submission runs its checks on the main thread,
 * signs on a worker, and comes back as queued, failed or unanswered; only after a plain failure
 * can it be tried again. Phases, titles and hints are not stored but worked out from a few flags
 * and optionals, so a change to those has to be followed by changed().
 */
#include "Views/Portfolio/RepositionDialogModel.hpp"

#include <algorithm>

#include "Accounts/WalletAddress.hpp"
#include "Encoding/Decimal.hpp"
#include "Encoding/Units.hpp"
#include "Signing/AccountSigner.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriPortal.hpp"
#include "Vantri/VantriPortfolioFigures.hpp"

namespace kovra {

using namespace VantriPortfolio;

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

QString money(double value)
{
    const Json amount(value);
    return text(VantriPortfolio::money(&amount, false));
}

} // namespace

const QString RepositionDialogModel::connectWalletText = QStringLiteral("Connect your wallet to sign the reposition.");

RepositionDialogModel::RepositionDialogModel(Services services, double portfolioTotalUsd,
                                             std::optional<RepositionState> availability, const QString& amount,
                                             QObject* parent)
    : QObject(parent), services_(std::move(services)), portfolioTotalUsd_(portfolioTotalUsd), amount_(amount),
      availability_(availability), previewData_(availability && availability->preview)
{
    // The wallet is read once, here. The session may choose another one later, and submit()
    // compares against this copy to notice it.
    if (services_.portal) wallet_ = services_.portal->wallet().value_or("");
}

void RepositionDialogModel::start()
{
    // Calling this twice is harmless: the running load blocks a second one, and a finished load
    // leaves availability_ set.
    if (availability_ || !services_.portal || loading_.isRunning()) return;
    auto client = services_.portal->client();
    // The worker gets copies and no pointer to the model, which may be destroyed while the request
    // is still out.
    const std::string wallet = wallet_;
    const double total = portfolioTotalUsd_;
    loading_.run(
        QStringLiteral("availability"),
        [client, wallet, total] {
            // Without a wallet the session's plain client is asked; otherwise the client is bound
            // to the wallet shown, so the maximum belongs to the wallet that would sign.
            if (wallet.empty()) return repositionAvailability(*client, total);
            return repositionAvailability(*client->forWallet(wallet), total);
        },
        [this](RepositionState state) {
            availability_ = state;
            previewData_ = state.preview;
            emit changed();
        });
}

void RepositionDialogModel::setAmount(const QString& text)
{
    const QString cleaned = QString::fromStdString(sanitizeAmount(text.toStdString()));
    amount_ = cleaned;
    emit changed();
}

int RepositionDialogModel::setAmount(const QString& text, int cursor)
{
    setAmount(text);
    // Cleaning just the part before the cursor tells how many characters survive there. For "1a23"
    // with the cursor after the "2", the field becomes "123" and the cursor goes to 2. Cleaned
    // text is plain ASCII, so bytes and characters count alike.
    const auto before = sanitizeAmount(text.left(cursor).toStdString());
    return std::min(static_cast<int>(before.size()), static_cast<int>(amount_.size()));
}

void RepositionDialogModel::useMax()
{
    // Loading means exactly that availability_ is empty, so this check is also what allows the
    // dereference below.
    if (isLoading()) return;
    amount_ = QString::fromStdString(Units::jsString(availability_->maxUsd));
    emit changed();
}

int64_t RepositionDialogModel::amountMicroUsd() const
{
    return repositionMicroUsd(amount_.toStdString());
}

bool RepositionDialogModel::tooBig() const
{
    return !isLoading() && repositionExceeds(amountMicroUsd(), availability_->maxUsd);
}

bool RepositionDialogModel::isValid() const
{
    // submit() asks the same function for a problem, so the button and the submission cannot
    // disagree about an amount.
    return !isLoading() && !repositionProblem(amountMicroUsd(), availability_);
}

RepositionDialogModel::Phase RepositionDialogModel::phase() const
{
    if (done_) return Phase::queued;
    if (submitting_) return Phase::submitting;
    return isLoading() ? Phase::loading : Phase::ready;
}

void RepositionDialogModel::submit()
{
    // Checked here as well as by the button. After a queued or unanswered request a second one
    // could move the money twice; an ordinary failure sets none of these flags and may be retried.
    if (submitting_ || done_ || unanswered_) return;
    error_.reset();
    // Read once before the worker starts, so typing during the submission does not change what is
    // signed.
    const int64_t amount = amountMicroUsd();
    if (auto problem = repositionProblem(amount, availability_)) {
        error_ = text(*problem);
        emit changed();
        return;
    }
    if (!services_.portal || wallet_.empty()) {
        error_ = connectWalletText;
        emit changed();
        return;
    }
    // Set before the worker is started: from here on close() does nothing and a second submit()
    // returns at once.
    submitting_ = true;
    emit changed();

    // The session's account is read on the worker (a keychain read); only the outcome comes back.
    auto portal = services_.portal;
    const auto active = services_.active;
    const std::string shown = WalletAddress::comparable(wallet_);
    KeyedTask::once(
        this,
        [portal, active, shown, amount]() -> std::optional<RepositionOutcome> {
            try {
                const auto account = portal->account(active);
                // Only the wallet shown signs: a session that now chooses another puts none in its
                // place, and its stored account must still hold its key.
                if (!WalletAddress::same(account.wallet.address, shown) || !account.keys || !account.keys->holds(shown))
                    return std::nullopt;
                return submitReposition(*portal->client(), shown, *account.keys, amount);
            } catch (const VantriError& error) {
                // A session without a wallet ends like one whose wallet has changed: an empty
                // outcome, shown as the request to connect a wallet and not as the raw error.
                if (error.message() == VantriPortalSession::noEvmWallet) return std::nullopt;
                return RepositionOutcome::failed(error.what());
            } catch (const std::exception& error) {
                // Other errors become a failed outcome too, so the reply below has a message to
                // show in the dialog.
                return RepositionOutcome::failed(error.what());
            }
        },
        [this](std::optional<RepositionOutcome> outcome) {
            submitting_ = false;
            if (!outcome) {
                error_ = connectWalletText;
            } else if (outcome->queued) {
                done_ = outcome->amountMicroUsd;
            } else {
                error_ = text(outcome->message);
                // A failure that came with no answer is remembered apart from the message, because
                // it alone blocks another attempt.
                unanswered_ = outcome->unanswered;
            }
            emit changed();
            // After a definite failure no money has moved, so the portfolio is left alone.
            if (done_ || unanswered_) emit portfolioChanged();
        });
}

void RepositionDialogModel::close()
{
    if (canClose()) emit closeRequested();
}

QString RepositionDialogModel::primaryTitle() const
{
    if (submitting_) return QStringLiteral("Waiting for signature…");
    if (isLoading()) return QStringLiteral("Loading balance…");
    return QStringLiteral("Confirm & sign");
}

bool RepositionDialogModel::primaryEnabled() const
{
    return isValid() && !submitting_ && !unanswered_;
}

QString RepositionDialogModel::totalText() const
{
    return money(portfolioTotalUsd_);
}

QString RepositionDialogModel::availableText() const
{
    return isLoading() ? QStringLiteral("loading balance…") : money(availability_->maxUsd);
}

std::optional<QString> RepositionDialogModel::alreadyInBriselText() const
{
    // The negated comparison also hides the line for a NaN deposit.
    if (!availability_ || !(availability_->briselDepositedUsd > 0)) return std::nullopt;
    return money(availability_->briselDepositedUsd);
}

QString RepositionDialogModel::destinationText() const
{
    const int64_t micro = amountMicroUsd();
    // Past what can be sent: what was typed, in cents (it is refused); a number past any
    // amount's digits has no figure worth showing.
    if (micro > maximumRepositionMicroUsd) {
        const auto typed = Decimal::parse(amount_.toStdString());
        return typed ? money(typed->toDouble()) : QStringLiteral("Too large");
    }
    // Within the limit the signed integer itself is formatted, so no digit is rounded away:
    // 1.234567 typed shows as "$1.234567".
    return exactMoney(micro);
}

QString RepositionDialogModel::signerText() const
{
    return QString::fromStdString(WalletAddress::comparable(wallet_));
}

std::optional<QString> RepositionDialogModel::notice() const
{
    // No availability means still loading, which is not a reason to refuse. A move already in
    // progress is named before the unanswered case, and the general text comes last.
    if (!availability_ || availability_->available) return std::nullopt;
    if (availability_->inProgress) return text(std::string(RepositionText::inProgress));
    if (availability_->unanswered)
        return QStringLiteral("Vantri did not answer how much may move. Close this dialog and try again.");
    return QStringLiteral("Reposition into Brisel isn\u2019t enabled for this portfolio yet.");
}

std::optional<QString> RepositionDialogModel::primaryHint() const
{
    if (auto why = notice()) return why;
    if (primaryEnabled() || isLoading() || submitting_ || unanswered_ || done_) return std::nullopt;
    if (auto problem = repositionProblem(amountMicroUsd(), availability_)) return text(*problem);
    return std::nullopt;
}

QString RepositionDialogModel::queuedText() const
{
    if (!done_) return {};
    return exactMoney(*done_) + QStringLiteral(" is queued to move into Brisel.");
}

QString RepositionDialogModel::exactMoney(int64_t amountMicroUsd)
{
    // A negative amount is shown as "$0.00".
    const int64_t micro = std::max<int64_t>(amountMicroUsd, 0);
    int64_t fraction = micro % 1'000'000;
    int decimals = 6;
    // Drops trailing zeros but keeps two places. For 1'200'300 the fraction goes 200300, 20030,
    // 2003 and gives "$1.2003"; for 1'050'000 it stops at 5 with two places left.
    for (; decimals > 2 && fraction % 10 == 0; --decimals) fraction /= 10;
    std::string places = std::to_string(fraction);
    // Puts back the leading zeros that the integer lost, so that 5 with two places becomes "05"
    // and the amount "$1.05". The fraction never has more digits than `decimals`, so the
    // subtraction cannot wrap.
    places.insert(0, static_cast<std::size_t>(decimals) - places.size(), '0');
    // The whole dollars are below 2^53: exact as a double.
    return QStringLiteral("$") + text(withSeparators(static_cast<double>(micro / 1'000'000), 0) + "." + places);
}

} // namespace kovra
