// The portal client's explorer reads under "api/explorer/": every one a GET through the envelope
// core, identifiers as one path segment each, a wallet only in the "X-Wallet-Address" header.
#include "Encoding/TextCase.hpp"
#include "Vantri/VantriClient.hpp"

namespace kovra {
namespace {

// An absent number stays absent: nullopt goes into the query as nullopt, not as "0" or an empty
// text. A plain int64_t converts to the optional parameter, so required and optional page numbers
// share this one helper.
std::optional<std::string> decimal(std::optional<int64_t> value)
{
    if (!value) return std::nullopt;
    return std::to_string(*value);
}

} // namespace

// The path after the prefix goes out as it is given, so a caller has to pass each identifier
// through segment() before joining it in. Nothing is caught here: a failure thrown by envelopeJSON
// reaches the caller of the public method.
Json VantriClient::explorer(std::string_view path, const HTTPQuery& query, const std::optional<std::string>& wallet)
{
    std::optional<std::string> header;
    // The address is lowercased in this one place, so callers may pass it in mixed case; without a
    // wallet the header argument stays nullopt.
    if (wallet) header = TextCase::lower(*wallet);
    JsonObject answer = envelopeJSON(HTTPClient::Method::get, "api/explorer/" + std::string(path), query, std::nullopt,
                                     false, header);
    // The pointer refers into the local answer, so the value is copied out before the answer goes.
    // An answer without "data" gives a default Json rather than an error.
    const Json* data = answer.find("data");
    return data ? *data : Json();
}

Json VantriClient::explorerConfig()
{
    return explorer("config");
}

Json VantriClient::explorerOverview()
{
    return explorer("overview");
}

Json VantriClient::explorerProtocolTransactions(int64_t page, int64_t perPage)
{
    return explorer("protocol-transactions", {{"page", decimal(page)}, {"per_page", decimal(perPage)}});
}

Json VantriClient::explorerTransaction(const std::string& hash)
{
    return explorer("tx/" + segment(hash));
}

Json VantriClient::explorerVaults(const std::optional<std::string>& wallet)
{
    return explorer("vaults", {}, wallet);
}

Json VantriClient::explorerWalletTransactions(const std::optional<std::string>& wallet, int64_t page, int64_t perPage,
                                              const std::optional<std::string>& strategyName)
{
    HTTPQuery query{{"page", decimal(page)}, {"per_page", decimal(perPage)}};
    // "all" is the page's choice for no filter, so it is left out of the query just like a missing
    // name; another name, say "brisel", is sent as strategy_name=brisel.
    if (strategyName && *strategyName != "all") query["strategy_name"] = *strategyName;
    return explorer("transactions", query, wallet);
}

Json VantriClient::explorerPositions(const std::optional<std::string>& wallet, const std::optional<std::string>& status,
                                     const std::optional<std::string>& vaultId,
                                     const std::optional<std::string>& strategyName)
{
    // The filters are handed on as given, with absent ones as nullopt. The name "all" gets no
    // special handling here, unlike in explorerWalletTransactions.
    return explorer("positions", {{"status", status}, {"vault_id", vaultId}, {"strategy_name", strategyName}}, wallet);
}

Json VantriClient::explorerVaultNavHistory(const std::string& vaultId, const std::optional<std::string>& wallet,
                                           int64_t days)
{
    // Only the identifier goes through segment(); the slashes around it are part of the route and
    // must stay separators.
    return explorer("vaults/" + segment(vaultId) + "/nav-history", {{"days", decimal(days)}}, wallet);
}

Json VantriClient::explorerPositionDetail(const std::string& id, const std::optional<std::string>& wallet)
{
    return explorer("positions/" + segment(id), {}, wallet);
}

Json VantriClient::explorerPoolDiscovery(const std::optional<std::string>& mode, std::optional<int64_t> page,
                                         std::optional<int64_t> perPage, const std::optional<std::string>& query,
                                         const std::optional<std::string>& sortBy,
                                         const std::optional<std::string>& sortDir)
{
    // The map is named items because the parameter query is the search text. The five entries are
    // set whether or not they have a value; the search text is added separately below.
    HTTPQuery items{{"mode", mode}, {"page", decimal(page)}, {"per_page", decimal(perPage)}, {"sort_by", sortBy},
                    {"sort_dir", sortDir}};
    // An empty search box counts as no search, so the key is left out instead of being sent with
    // an empty value.
    if (query && !query->empty()) items["query"] = *query;
    return explorer("pool-discovery", items);
}

Json VantriClient::explorerPoolHistory(const std::string& pool, int64_t days)
{
    // No wallet is passed, so this read carries no wallet header.
    return explorer("pool/" + segment(pool) + "/history", {{"days", decimal(days)}});
}

} // namespace kovra
