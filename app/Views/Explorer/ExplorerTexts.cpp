/*
 * Turns loosely typed JSON payloads into display strings and plain numbers. textOf supplies a
 * fallback, such as a dash, for absent or null members, and figures and page numbers that cannot
 * be read fall back to 0 and 1. hero() reads the headline figures and heroTexts() formats them as
 * a separate step, while table(), activityTrailing() and sheet() go from JSON to text in one.
 * Nothing is kept between calls, and sheet() takes the current time as an argument.
 */
#include "Views/Explorer/ExplorerTexts.hpp"

#include <algorithm>
#include <cmath>

#include "Encoding/JS.hpp"
#include "Kit/DateTexts.hpp"
#include "Kit/Portal/PortalFormat.hpp"
#include "Vantri/ExplorerFormat.hpp"
#include "Vantri/VantriTexts.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::ExplorerTexts {
namespace {

const Json emptyText{std::string()};

QString text(std::string value)
{
    return QString::fromStdString(value);
}

// The first of the members that is present and not null, as text; else the fallback.
std::string textOf(const Json& record, std::initializer_list<const char*> keys, const Json& fallback)
{
    // Keys are tried in the order given and a null member counts as absent, so a null "pair" lets
    // "token_symbol" fill the pool column. An empty string is present, so it wins over later keys
    // and the fallback.
    for (const char* key : keys) {
        const Json* value = record.isObject() ? record.find(key) : nullptr;
        if (value && !value->isNull()) return JS::string(value);
    }
    return JS::string(fallback);
}

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0;
}

} // namespace

Hero hero(const Json& overview)
{
    const Json* figures = overview.isObject() ? overview.find("hero") : nullptr;
    if (!figures || !figures->isObject()) return {};
    // The values follow the field order of Hero: apr, pools, tvl. All are doubles, so a swapped
    // pair would still compile and show the wrong figure.
    return {finiteOrZero(JS::number(figures->find("weighted_apr_pct"))),
            finiteOrZero(JS::number(figures->find("pools_universe_total"))),
            finiteOrZero(JS::number(figures->find("total_tvl_usd")))};
}

HeroTexts heroTexts(const Hero& hero)
{
    return {text(VantriData::usd(hero.tvl)), PortalFormat::groupedInteger(hero.pools),
            text(WalletTokens::fixed(hero.apr, 2)) + QLatin1Char('%')};
}

Table table(const std::optional<Json>& payload)
{
    Table out;
    // Null both without a payload and for a payload that is not an object; the code below tests
    // only this pointer.
    const Json* data = payload && payload->isObject() ? &*payload : nullptr;
    const Json* list = data ? data->find("transactions") : nullptr;
    const Json dash{std::string("\u2014")};
    if (list && list->array()) {
        for (const Json& item : *list->array()) {
            Row row;
            // An entry that is not an object still makes a row, built from the fallbacks, so rows
            // and list entries stay one for one.
            const Json& record = item.isObject() ? item : Json::emptyObject();
            row.action = text(ExplorerFormat::action(textOf(record, {"action_type"}, Json(std::string("transaction")))));
            row.pool = text(textOf(record, {"pair", "token_symbol"}, dash));
            row.network = text(textOf(record, {"chain"}, dash));
            row.dex = text(textOf(record, {"dex"}, dash));
            const ExplorerFormat::Status status = ExplorerFormat::status(textOf(record, {"status"}, emptyText));
            row.status = text(status.label);
            row.statusColor = status.color;
            row.date = DateTexts::ledger(textOf(record, {"created_at"}, emptyText));
            row.linkLabel = QStringLiteral("\u2014");
            const Json* hash = record.find("tx_hash");
            // The dash set above stays unless the hash is truthy and txLink gives a link, so the
            // label and the link change together.
            if (JS::truthy(hash)) {
                const std::string link = ExplorerFormat::txLink(textOf(record, {"chain"}, emptyText), JS::string(hash));
                if (!link.empty()) {
                    row.link = text(link);
                    row.linkLabel = text(ExplorerFormat::shortHash(JS::string(hash)));
                }
            }
            out.rows.push_back(std::move(row));
        }
    }
    if (out.rows.empty()) {
        const Json* message = data ? data->find("error_message") : nullptr;
        out.emptyMessage = JS::truthy(message) ? text(JS::string(message)) : QString::fromLatin1(noHistory);
    }
    out.totalPages = ExplorerFormat::totalPages(data);
    const double page = data ? JS::number(data->find("page")) : 0;
    // Casting a double outside the int64_t range is undefined, hence the bound just below 2^63. A
    // page of 2.7 becomes 2; 0, NaN and infinity become 1, and a negative page is raised to 1 by
    // clampedPage.
    const int64_t shown = std::isfinite(page) && page != 0 && std::abs(page) < 9.2e18 ? static_cast<int64_t>(page) : 1;
    out.page = clampedPage(shown, out.totalPages);
    return out;
}

QString activityTrailing(const std::optional<Json>& payload)
{
    if (!payload) return QStringLiteral("Loading\u2026");
    const Json* data = payload->isObject() ? &*payload : nullptr;
    auto member = [&](const char* key) { return data ? data->find(key) : nullptr; };
    return QStringLiteral("Showing ") +
           text(ExplorerFormat::range(member("page"), member("per_page"), member("total")));
}

Sheet sheet(const Json& record, int64_t nowMs)
{
    const Json dashes{std::string("--")};
    Sheet out;
    out.status = text(textOf(record, {"status"}, Json(std::string("unknown"))));
    out.chain = text(textOf(record, {"chain"}, dashes));
    out.action = text(textOf(record, {"action_type"}, dashes));
    out.submitted = text(ExplorerFormat::relative(textOf(record, {"submitted_at", "created_at"}, emptyText), nowMs));
    const Json* confirmed = record.find("confirmed_at");
    // Without a truthy confirmation time the transaction counts as pending, whatever its status
    // text says.
    out.confirmed = JS::truthy(confirmed) ? text(ExplorerFormat::relative(JS::string(confirmed), nowMs))
                                          : QStringLiteral("Pending");
    out.hash = text(textOf(record, {"on_chain_tx_hash", "tx_hash"}, dashes));
    const Json* link = record.find("block_explorer_url");
    // Only a whole web address opens; anything else the server sends shows no link.
    if (JS::truthy(link) && WalletTokens::isWebLink(JS::string(link))) out.link = text(JS::string(link));
    return out;
}

int64_t clampedPage(int64_t page, int64_t total)
{
    // std::clamp needs its lower bound not to exceed the upper, so a total of 0 or less is raised
    // to 1 first. Page 7 of 3 gives 3, and page 7 of 0 gives 1.
    return std::clamp<int64_t>(page, 1, std::max<int64_t>(1, total));
}

} // namespace kovra::ExplorerTexts
