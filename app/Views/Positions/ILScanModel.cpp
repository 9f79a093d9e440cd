/*
 * Runs one impermanent-loss scan at a time for a typed address and holds what the page shows of
 * it. startScan() checks the address, starts a ticker that just moves the bar, and hands the work
 * to scan_: the worker asks for the cached estimate and falls back to the full scan. The result or
 * failure callback then stops the ticker and sets the final status. The e-mail submission is
 * separate and has two flags of its own. State changes are followed by changed, from which a view
 * redraws.
 */
#include "Views/Positions/ILScanModel.hpp"

#include <algorithm>

#include "Encoding/JS.hpp"
#include "Encoding/Units.hpp"
#include "Settings/BundleSettings.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriEnv.hpp"
#include "Vantri/VantriError.hpp"
#include "Vantri/VantriTexts.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

namespace {

std::string trimmed(const QString& text) { return text.trimmed().toStdString(); }

// Reads a numeric member of the results; with no results, or results that are not an object, it
// gives 0, so the texts below need no case of their own for an empty page.
double member(const std::optional<Json>& results, std::string_view key)
{
    const Json zero(0);
    const Json* value = results && results->isObject() ? results->find(key) : nullptr;
    return JS::number(JS::coalesce({value, &zero}));
}

} // namespace

ILScanModel::ILScanModel(PortalHost& host, TimerSource& timers, QObject* parent)
    : QObject(parent), host_(host), timers_(timers), scan_(this)
{
    connect(&host_, &PortalHost::publicKeyChanged, this, [this] {
        // A scan under way was for the previous account's page: it ends, and its answer is dropped.
        if (status_ == Status::scanning) {
            scan_.cancel();
            stopTicker();
            // error_ and results_ were already cleared when the scan began, so idle with an empty
            // bar leaves nothing of the old scan on the page.
            status_ = Status::idle;
            progress_ = 0;
        }
        // The field follows the account only while it still holds the key that was filled in. With
        // A filled in, a change to B puts B there; once the user has typed another address, the
        // text stays. An account without a key counts as the empty text.
        if (seeded_ && trimmed(address_) == seededKey_.value_or("")) {
            seededKey_ = host_.publicKey();
            address_ = QString::fromStdString(seededKey_.value_or(""));
        }
        emit changed();
    });
}

void ILScanModel::seed()
{
    // Later showings stop here and leave the user's text alone. The key filled in is remembered in
    // seededKey_, which the account-change handler compares with the field.
    if (seeded_) return;
    seeded_ = true;
    seededKey_ = host_.publicKey();
    address_ = QString::fromStdString(seededKey_.value_or(""));
    emit changed();
}

void ILScanModel::setAddress(const QString& address)
{
    // An unchanged text sends no signal, so a field that echoes the model's own value back does
    // not start another round of redraws.
    if (address_ == address) return;
    address_ = address;
    emit changed();
}

void ILScanModel::setEmail(const QString& email)
{
    if (email_ == email) return;
    email_ = email;
    emit changed();
}

std::optional<std::string> ILScanModel::walletType(const QString& address)
{
    auto kind = VantriData::ilAddressType(trimmed(address));
    if (!kind) return std::nullopt;
    // Whatever kind is recognised other than "EVM" is taken as Solana; a third kind would need a
    // case here.
    return *kind == "EVM" ? "evm" : "solana";
}

bool ILScanModel::canScan() const { return !address_.trimmed().isEmpty() && status_ != Status::scanning; }

bool ILScanModel::canSubmitEmail() const
{
    // Stays false after an accepted submission even if the text is edited, since setEmail() does
    // not touch emailSubmitted_.
    return !email_.trimmed().isEmpty() && !emailSubmitting_ && !emailSubmitted_;
}

QString ILScanModel::scanningLine() const
{
    return QStringLiteral("Scanning ") + QString::fromStdString(VantriData::address(address_.toStdString())) +
           QStringLiteral(" for impermanent loss exposure.");
}

QString ILScanModel::lossText() const
{
    return QString::fromStdString(VantriData::usd(member(results_, "estimated_il_loss_usd")));
}

QString ILScanModel::positionsText() const
{
    return QString::fromStdString(Units::jsString(member(results_, "total_positions_analyzed")));
}

QString ILScanModel::learnMoreLink()
{
    const std::string site = BundleSettings::string(VantriEnv::webOriginSetting).value_or("");
    return WalletTokens::isWebLink(site) ? QString::fromStdString(site) : QString();
}

void ILScanModel::stopTicker() { ticker_.reset(); }

void ILScanModel::startScan()
{
    if (status_ == Status::scanning) return;
    // Copied here, so edits to the field while the scan runs change neither what is scanned nor
    // what is saved afterwards.
    const std::string wallet = trimmed(address_);
    error_.clear();
    results_.reset();
    const auto type = walletType(address_);
    if (!type) {
        status_ = Status::invalid;
        error_ = QString::fromLatin1(invalidText);
        emit changed();
        return;
    }
    auto client = host_.vantri();
    if (!client) {
        // status_ may still be complete or invalid from the attempt before, so it is set back
        // together with the bar.
        status_ = Status::idle;
        progress_ = 0;
        error_ = QString::fromLatin1(failedText);
        emit changed();
        return;
    }
    status_ = Status::scanning;
    progress_ = 8;
    ticker_ = timers_.every(tick, [this] {
        // From 8 the bar passes 12, 16 and so on and reaches 96 after 22 ticks, 5.5 seconds, where
        // it waits for the scan to end. It measures time, not work done.
        progress_ = std::min(progress_ + 4, 96.0);
        emit changed();
    });
    emit changed();
    scan_.run(
        QString::fromStdString(host_.publicKey().value_or("")) + '|' + QString::fromStdString(wallet),
        [client, wallet, kind = *type] {
            Outcome out;
            try {
                Json cached = client->impermanentLossCache(wallet);
                if (cached.isObject() && JS::truthy(cached.find("cached"))) {
                    // The first truthy one is taken: scan_results, then results, then the answer
                    // itself. If the one taken is not an object, the whole answer is kept instead.
                    const Json* value = JS::logicalOr({cached.find("scan_results"), cached.find("results"), &cached});
                    out.results = value && value->isObject() ? *value : cached;
                    return out;
                }
            } catch (const CancelledError&) {
                // Passed on, so that ending the scan is not mistaken for a lacking cache entry and
                // followed by the full scan.
                throw;
            } catch (const Error&) {
                // No cached estimate: the scan itself runs.
            }
            Json answer = client->impermanentLossScan(wallet, kind);
            // An answer that is not an object becomes an empty one. Its figures then read as 0,
            // and the save below, which dereferences the object, has one to send.
            out.results = answer.isObject() ? std::move(answer) : Json::emptyObject();
            out.streamed = true;
            return out;
        },
        [this, client, wallet, kind = *type](Outcome outcome) {
            // The ticker ends before the bar is set to 100: a later tick would pull it back to 96.
            stopTicker();
            results_ = outcome.results;
            progress_ = 100;
            status_ = Status::complete;
            emit changed();
            // A streamed result is kept on the portal; a cached one is already there.
            if (outcome.streamed)
                KeyedTask::once(
                    this,
                    [client, wallet, kind, results = *outcome.results.object()] {
                        client->saveScanResults(wallet, kind, results);
                        return true;
                    },
                    [](bool) {});
        },
        [this](std::exception_ptr error) {
            stopTicker();
            QString text = QString::fromLatin1(failedText);
            try {
                std::rethrow_exception(error);
            } catch (const VantriError& e) {
                // Only the portal's own errors bring their sentence to the page; other failures
                // keep the general text.
                text = QString::fromStdString(e.what());
            } catch (...) {
            }
            error_ = text;
            progress_ = 0;
            status_ = Status::idle;
            emit changed();
        });
}

void ILScanModel::submitEmail()
{
    const std::string email = trimmed(email_);
    if (email.empty() || emailSubmitting_) return;
    auto client = host_.vantri();
    if (!client) {
        emailSubmitting_ = false;
        emailSubmitted_ = false;
        emit changed();
        return;
    }
    emailSubmitting_ = true;
    emit changed();
    KeyedTask::once(
        this, [client, wallet = trimmed(address_), email] { return client->submitEmail(wallet, email); },
        [this](bool ok) {
            emailSubmitting_ = false;
            // A refusal leaves this false, so canSubmitEmail() allows another try with the same
            // text.
            emailSubmitted_ = ok;
            emit changed();
        });
}

} // namespace kovra
