/*
 * Turns the programme's loosely typed answers into the strings, ratios and colours the release
 * pool's widgets show. The functions keep no state: some start from the summary, which may be
 * null, and `phase` from one parsed phase. Reading and formatting of figures is left to TesmoData,
 * so what is decided here is the wording, the order and which entries appear.
 */
#include "Views/ReleasePool/ReleasePoolTexts.hpp"

#include "Encoding/JS.hpp"
#include "Kit/Theme.hpp"

namespace kovra::ReleasePoolTexts {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// Null passes through, so lookups can be chained: without a summary, `pieSlices` gets null for the
// chain map, the entry and the sold figure in turn.
const Json* member(const Json* object, std::string_view key)
{
    return object && object->isObject() ? object->find(key) : nullptr;
}

} // namespace

Progress progress(const Json* summary)
{
    const TesmoData::StakedRatio figures = TesmoData::stakedRatio(summary);
    const Json staked(figures.staked), limit(figures.limit);
    return {text(TesmoData::amount(&staked, 0)), " / " + text(TesmoData::amount(&limit, 0)) + " Category A User Staked",
            figures.ratio};
}

Totals totals(const Json* summary)
{
    if (!summary) return {QString::fromUtf8(unread), QString::fromUtf8(unread), QString::fromUtf8(unread)};
    return {text(TesmoData::ulvar(member(summary, "totalTokenStaked"), 2)),
            text(TesmoData::ulvar(member(summary, "totalTokenSold"), 2)),
            text(TesmoData::usd(member(summary, "soldUSDValue"), 2)) + " USD"};
}

PhaseTexts phase(const TesmoData::Phase& phase, int index, TesmoData::Instant now)
{
    PhaseTexts out;
    // The number is the server's, never the position.
    const QString number = text(JS::string(phase.phase ? &*phase.phase : nullptr));
    out.badge = "P" + number;
    out.name = "Phase " + number;
    out.starts = text(TesmoData::startDate(phase));
    out.status = TesmoData::status(index, phase, now);
    out.statusText = text(std::string(TesmoData::rawValue(out.status)));
    for (const TesmoData::Category& category : TesmoData::sortedCategories(phase)) {
        // Points into the phase's own category, which outlives the loop body. A percentage of 12
        // gives an active "Name 12%" pill; 0 gives an inactive one.
        const Json* percent = category.releasePercent ? &*category.releasePercent : nullptr;
        out.pills.push_back({text(category.name) + " " + text(TesmoData::amount(percent, 0)) + "%",
                             TesmoData::num(percent) > 0});
    }
    return out;
}

std::vector<PieSlice> pieSlices(const Json* summary)
{
    const Json* byChain = member(summary, "resultByChain");
    std::vector<PieSlice> out;
    for (std::string_view dex : TesmoData::pieOrder) {
        const Json* entry = member(byChain, dex);
        const Json* sold = member(entry, "totalTokenSold");
        const double value = TesmoData::num(sold);
        if (value > 0) out.push_back({std::string(dex), value, text(TesmoData::ulvar(sold, 2))});
    }
    return out;
}

QColor badgeColour(int index)
{
    const auto& badges = Theme::Pool::badges();
    // The index is checked for being negative before the cast, which would turn -1 into a huge
    // position.
    return index >= 0 && index < static_cast<int>(badges.size()) ? badges[static_cast<std::size_t>(index)] : Theme::Pool::green();
}

} // namespace kovra::ReleasePoolTexts
