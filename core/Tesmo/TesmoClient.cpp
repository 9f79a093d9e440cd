/*
 * Talks to the programme's backend over one HTTP client, with every request passing through
 * requestRaw, which adds the bearer token when asked, turns transport failures into UlvarAPIError
 * and lets UlvarAPIError::check read the status and body. Public reads go through get and carry no
 * token; the claim calls and stake do. The two account providers are asked again on each call that
 * needs them, so a change of account takes effect without rebuilding the client. A stake is signed
 * first through the stake account's signer and only then posted.
 */
#include "Tesmo/TesmoClient.hpp"

#include "Accounts/WalletAddress.hpp"

#include "Backend/BackendHTTP.hpp"
#include "Backend/UlvarBackendAuth.hpp"
#include "Encoding/JSONKeyOrder.hpp"
#include "Network/TransportError.hpp"
#include "Network/UlvarClient.hpp"
#include "Session/AuthSession.hpp"
#include "Settings/BundleSettings.hpp"
#include "Tesmo/TesmoData.hpp"

namespace kovra {
namespace {

// Only the address is escaped; the path is joined as it stands, so pass a fixed endpoint name
// there, never outside text.
std::string segment(std::string_view path, std::string_view address)
{
    return std::string(path) + "/" + BackendHTTP::segment(address);
}

HTTPQuery pageQuery(int64_t page, int64_t limit)
{
    return {{"page", std::to_string(page)}, {"limit", std::to_string(limit)}};
}

using Choose = std::optional<WalletAccount> (*)(const std::optional<Wallets>&);

// The provider holds the session weakly, so keeping a client does not keep the session alive. The
// Account it gives holds the session strongly as its signer, so the session lasts until the caller
// has finished signing. Both the choice and the key check run on each call.
TesmoClient::AccountProvider sessionAccount(std::weak_ptr<AuthSession> weakSession, Choose choose)
{
    return [weakSession = std::move(weakSession), choose]() -> std::optional<TesmoClient::Account> {
        auto session = weakSession.lock();
        if (!session) return std::nullopt;
        auto account = choose(session->accounts().wallets());
        if (!account || !session->holds(account->publicKey)) return std::nullopt;
        return TesmoClient::Account{account->publicKey, session};
    };
}

} // namespace

TesmoClient::AccountProvider TesmoClient::authAccountOf(std::weak_ptr<AuthSession> session)
{
    return sessionAccount(std::move(session), &TesmoData::authAccount);
}

TesmoClient::AccountProvider TesmoClient::stakeAccountOf(std::weak_ptr<AuthSession> session)
{
    return sessionAccount(std::move(session), &TesmoData::stakeAccount);
}

std::string TesmoClient::stakeDepositAddress()
{
    return BundleSettings::string(stakeDepositSetting).value_or("");
}

TesmoClient::TesmoClient(std::string baseURL, std::shared_ptr<URLSession> session,
                         std::shared_ptr<UlvarBackendAuth> auth, std::shared_ptr<UlvarClient> ulvar,
                         AccountProvider authAccount, AccountProvider stakeAccount, std::string stakeDeposit)
    // Its requests carry the backend's bearer token and signed stakes: they stay on the origin.
    : http_(BackendHTTP::make(std::move(baseURL), std::move(session))), auth_(std::move(auth)), ulvar_(std::move(ulvar)),
      authAccount_(std::move(authAccount)), stakeAccount_(std::move(stakeAccount)),
      stakeDeposit_(std::move(stakeDeposit))
{
}

TesmoClient::Raw TesmoClient::requestRaw(HTTPClient::Method method, std::string_view path, const HTTPQuery& query,
                                         const std::optional<Json>& body, bool withToken,
                                         const std::optional<UlvarAPIError::StakeMaybeReceived>& signedStake)
{
    // The token is obtained outside the try below, so errors from the provider, the signer or the
    // sign-in keep their own type instead of becoming a network error.
    HTTPHeaderMap headers;
    if (withToken) {
        auto account = authAccount();
        if (!account || !account->signer) throw UlvarAPIError::auth(UlvarAPIError::noAccountText);
        auto token = auth_->token(account->address, *account->signer);
        if (!token) throw UlvarAPIError::auth(UlvarAPIError::noTokenText);
        headers["Authorization"] = "Bearer " + std::string(token->reveal());
    }
    HTTPClient::ExchangeResult result;
    try {
        result = http_.exchangeResponse(method, path, query, body, headers);
    } catch (const TransportError& error) {
        // Only a call that passed signedStake can get this error, and only when the request may
        // have reached the peer. A stake that failed before that falls through to the plain
        // network error.
        if (signedStake && error.mayHaveReachedPeer()) throw UlvarAPIError::stakeMayBeReceived(*signedStake);
        throw UlvarAPIError::network();
    } catch (const std::exception&) {
        throw UlvarAPIError::network();
    }
    // A missing response is checked as status 0. This runs after the try, so the errors check
    // raises are not remade into network errors, and before the next line moves the body out.
    Json data = UlvarAPIError::check(result.response ? result.response->status : 0, result.body);
    return {std::move(data), std::move(result.body)};
}

// For the endpoints that need no sign-in: no token, no body, and the raw bytes are dropped.
Json TesmoClient::get(std::string_view path, const HTTPQuery& query)
{
    return requestRaw(HTTPClient::Method::get, path, query, std::nullopt, false).data;
}

// The answer is rebuilt from copies of its phases, so a phase whose categories came as the text
// "[{\"categoryId\":1}]" leaves here with a real list.
Json TesmoClient::phases()
{
    Json data = get("ulvar_listphase");
    const JsonArray* list = data.array();
    if (!list) return data;
    // One element that is not an object returns the whole answer untouched, with the other phases'
    // texts unparsed too.
    for (const Json& phase : *list)
        if (!phase.isObject()) return data;
    JsonArray decoded;
    for (Json phase : *list) {
        // text points into the member that set replaces, so the parse has to finish first; when it
        // throws, the member is still as it was.
        if (const Json* text = phase.find("categories"); text && text->string()) {
            try {
                // Only a list or an object replaces the text; a bare value or bad text stays.
                phase.set("categories", Json::parse(*text->string()));
            } catch (const JsonError&) {
            }
        }
        decoded.push_back(std::move(phase));
    }
    return Json(std::move(decoded));
}

Json TesmoClient::summary() { return get("ulvar_getSummary"); }
Json TesmoClient::userSummary(std::string_view address) { return get(segment("ulvar_getSummary", address)); }
Json TesmoClient::chartData(std::string_view range) { return get("ulvar_chartData", {{"range", std::string(range)}}); }

Json TesmoClient::userChartData(std::string_view address, std::string_view range)
{
    return get(segment("ulvar_chartData", address), {{"range", std::string(range)}});
}

TesmoClient::ChartSeries TesmoClient::chartSeries(std::string_view range, std::optional<std::string_view> address)
{
    const std::string path = address ? segment("ulvar_chartData", *address) : std::string("ulvar_chartData");
    // Calls requestRaw rather than get because the key order below needs the raw body as well as
    // the parsed data.
    Raw answer = requestRaw(HTTPClient::Method::get, path, {{"range", std::string(range)}}, std::nullopt, false);
    ChartSeries series;
    if (!answer.data.isObject()) return series;
    series.data = std::move(answer.data);
    // Our Json keeps member order, but the series order is the server's text: read it from there.
    series.keys = JSONKeyOrder::keys(answer.raw, "data");
    return series;
}

Json TesmoClient::stakeHistory(int64_t page, int64_t limit) { return get("ulvar_stakeHistory", pageQuery(page, limit)); }

Json TesmoClient::userStakeHistory(std::string_view address, int64_t page, int64_t limit)
{
    return get(segment("ulvar_stakeHistory", address), pageQuery(page, limit));
}

Json TesmoClient::releaseHistory(int64_t page, int64_t limit, std::optional<std::string> dex)
{
    HTTPQuery query = pageQuery(page, limit);
    // The entry is added even when no dex is given; it then has no value.
    query["dex"] = std::move(dex);
    return get("ulvar_listRelease", query);
}

Json TesmoClient::userReleaseHistory(std::string_view address, int64_t page, int64_t limit,
                                     std::optional<std::string> dex)
{
    HTTPQuery query = pageQuery(page, limit);
    query["dex"] = std::move(dex);
    return get(segment("ulvar_listRelease", address), query);
}

Json TesmoClient::eligibility(std::string_view address)
{
    return get("ulvar_eligibility", {{"address", std::string(address)}});
}

Json TesmoClient::claimHistory(int64_t page, int64_t limit)
{
    // No address is sent: the bearer token is what ties the request to an account.
    return requestRaw(HTTPClient::Method::get, "ulvar_listClaim", pageQuery(page, limit), std::nullopt, true).data;
}

// The order matters: find the account, compare it with the reviewed address, sign, then post. The
// sign-in token is fetched last, inside requestRaw, so a missing token throws after signing but
// before anything is posted.
Json TesmoClient::stake(int64_t categoryId, std::string_view amount, std::optional<std::string_view> from)
{
    auto account = stakeAccount();
    if (!account || !account->signer) throw UlvarAPIError::auth(UlvarAPIError::noStakeAccountText);
    if (from && !WalletAddress::same(*from, account->address))
        throw UlvarAPIError(std::string(UlvarAPIError::stakeAccountChangedText),
                            std::string(UlvarAPIError::stakeAccountChangedCode), {}, false);
    // The key is seen only as a view inside this callback; keep it there and do not store it. The
    // amount goes on as text, so it is not rounded through a double here.
    Ulvar::SignedTransfer transfer = account->signer->withEVMKey(
        account->address, [&](BytesView key) { return ulvar_->signStakeTransfer(key, stakeDeposit_, amount); });
    Json body = Json::emptyObject();
    body.set("ulvarTransferSignedPayload", transfer.base64);
    body.set("categoryId", categoryId);
    // Posted under the sign-in account's token, which may belong to another account than the stake.
    return requestRaw(HTTPClient::Method::post, "ulvar_stakeUlvar", {}, body, true,
                      UlvarAPIError::StakeMaybeReceived{transfer.nonce, transfer.recipient, transfer.amount})
        .data;
}

Json TesmoClient::claimReward()
{
    // Passes no signedStake, so a lost answer is reported as the plain network error even if the
    // request arrived.
    return requestRaw(HTTPClient::Method::post, "ulvar_claimReward", {}, std::nullopt, true).data;
}

// The address to forget comes from the provider, so call this while the session is still alive:
// afterwards a provider from authAccountOf gives none and the clear is skipped.
void TesmoClient::clearSession()
{
    try {
        if (auto account = authAccount()) auth_->clear(account->address);
    } catch (const std::exception&) {
        // Forgetting a session never fails; an account that cannot be read has nothing to forget.
    }
}

} // namespace kovra
