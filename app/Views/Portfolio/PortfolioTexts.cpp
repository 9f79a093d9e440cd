/*
 * Turns the portfolio page's figures and loosely typed records into the strings, colours, icon
 * letters and bar sizes that its widgets draw. The functions hold no state between calls, so they
 * may run in any order. Dollar amounts mostly go through moneyText(), which hands them to the
 * shared portfolio formatter, while percentages and pending amounts go through fixed2(). Several
 * limits are written as negated comparisons, so that a NaN lands in the same branch as "nothing to
 * show".
 */
#include "Views/Portfolio/PortfolioTexts.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include <QTextBoundaryFinder>
#include <QUrl>

#include "Encoding/JS.hpp"
#include "Kit/DateTexts.hpp"
#include "Kit/Theme.hpp"
#include "Vantri/VantriPortfolioFigures.hpp"
#include "Vantri/VantriPortfolioGroups.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::PortfolioTexts {

namespace P = VantriPortfolio;

namespace {

QString fixed2(double value)
{
    return QString::fromStdString(WalletTokens::fixed(value, 2));
}

// The first user-perceived character, or `fallback` for an empty text.
QString firstCharacter(const QString& text, const QString& fallback)
{
    if (text.isEmpty()) return fallback;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The boundary is counted in UTF-16 units, so a surrogate pair or a letter with a combining
    // accent is taken whole instead of being cut in half. Should the finder report no boundary,
    // one unit is still returned.
    const qsizetype end = finder.toNextBoundary();
    return text.left(end > 0 ? end : 1);
}

} // namespace

std::optional<QString> lastUpdatedLine(const std::optional<Clock::WallTime>& time)
{
    if (!time) return std::nullopt;
    return QStringLiteral("Last Updated: ") + DateTexts::clock(*time) + QStringLiteral(" UTC");
}

QString refreshFailedLine(Clock::WallTime failedAt, const QString& reason, Clock::WallTime figuresAt)
{
    return QStringLiteral("Refresh failed at ") + DateTexts::clock(failedAt) + QStringLiteral(" UTC: ") + reason +
           QStringLiteral(" Figures as of ") + DateTexts::clock(figuresAt) + QStringLiteral(" UTC.");
}

QString moneyText(double amount, bool precise)
{
    // The formatter takes a pointer to a loose value, so the number is wrapped in a local that
    // lives until the call returns.
    const Json value(amount);
    return QString::fromStdString(P::money(&value, precise));
}

QString pendingHeader(std::size_t count)
{
    return QString::number(count) + QStringLiteral(" pending withdrawal request") + (count == 1 ? "" : "s");
}

QString valueText(const Json* value)
{
    if (JS::isNullish(value)) return {};
    return QString::fromStdString(JS::string(value));
}

PendingLine pendingLine(const Json& request)
{
    const Json zero(0);
    // A request without an amount falls through to the zero, so its line reads "$0.00" and not a
    // NaN.
    const double amount = JS::number(JS::logicalOr({request.find("amount_usdt"), &zero}));
    return {QStringLiteral("•  ") + valueText(request.find("source_chain")) + QStringLiteral(" · $") + fixed2(amount) + ' ',
            '(' + valueText(request.find("status")) + ')'};
}

PendingTexts pendingTexts(const JsonArray& requests)
{
    PendingTexts out;
    if (requests.empty()) return out;
    out.header = pendingHeader(requests.size());
    // The cap limits the lines only. With 8 requests the header still says 8, above 5 lines.
    const std::size_t shown = std::min<std::size_t>(requests.size(), pendingLinesShown);
    for (std::size_t i = 0; i < shown; ++i) out.lines.push_back(pendingLine(requests[i]));
    // The portal counts a withdrawal once it is paid out: until then the money is still in the
    // positions.
    out.note = requests.size() == 1 ? QStringLiteral("Holdings and Withdraw's Available still include this request until it is paid out.")
                                    : QStringLiteral("Holdings and Withdraw's Available still include these requests until they are paid out.");
    return out;
}

TabCounts tabCounts(const std::vector<P::Position>& positions)
{
    const auto ultra = P::ultraPositions(positions);
    std::set<std::string> strategies;
    // The set folds repeats: three positions spread over two strategies count as 3 and 2.
    for (const auto& position : ultra) strategies.insert(position.strategy);
    return {ultra.size(), strategies.size()};
}

std::optional<QString> repositionSubline(double repositionBufferUsd)
{
    // Negated on purpose: a NaN buffer is dropped too, which a test for `<= 0` would let through.
    if (!(repositionBufferUsd > 0)) return std::nullopt;
    return moneyText(repositionBufferUsd);
}

QString percentText(double apr)
{
    return fixed2(apr) + '%';
}

StatTexts statTexts(const P::Stats& stats)
{
    StatTexts out;
    // Values are matched to tiles by position, so this order must stay the one the header gives.
    // Only the fees ask for the precise form.
    out.values = {moneyText(stats.netDepositsUsd), moneyText(stats.capitalDeployedUsd), moneyText(stats.capitalBufferUsd),
                  moneyText(stats.executionSavingsUsd), moneyText(stats.feesEarnedUsd, true)};
    out.bufferAmount = repositionSubline(stats.repositionBufferUsd);
    for (const auto& item : stats.feeAprItems) out.fees.push_back({QString::fromStdString(item.name), percentText(item.apr)});
    return out;
}

double shareBarWidth(double share, double track)
{
    // On the default track of 80, a share of 0.5 fills 40, a share of 0.01 is lifted to the 1.6
    // stub, and 1.2 stops at 80.
    if (share > 1) return track;
    // A share that is not a number shows the stub, like nothing deployed.
    if (!(share >= 0.02)) return 0.02 * track;
    return share * track;
}

double shareTotal(const std::vector<P::Position>& positions)
{
    double total = 0;
    for (const auto& position : positions) total += position.deployed;
    // The total serves as a divisor. With nothing deployed each share becomes 0 / 1 = 0, where 0 /
    // 0 would give NaN.
    return total == 0 ? 1 : total;
}

PoolLetters poolLetters(const QString& pair)
{
    // Empty pieces are kept so that tokens hold their places: "/USDC" gives "?" and "U". Skipping
    // them would move the "U" into the first letter.
    const QStringList pieces = pair.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    // value() gives an empty string past the end of the list, so "ETH" alone yields "E" and "·"
    // without a bounds check.
    return {firstCharacter(pieces.value(0), QStringLiteral("?")), firstCharacter(pieces.value(1), QStringLiteral("·"))};
}

SourceMeta sourceMeta(const std::string& dex, const std::string& network)
{
    const Json net(network), exchange(dex);
    // An empty name is passed as null, so the lookups see it as absent and not as a text of length
    // zero.
    return {P::netInfo(network.empty() ? nullptr : &net), P::dexInfo(dex.empty() ? nullptr : &exchange)};
}

QString badgeLetter(const QString& label)
{
    return firstCharacter(label, QStringLiteral("?"));
}

QColor aprColor(double apr)
{
    // The limits are tested from the highest down, so the order matters: 40 fails the first test
    // and stops at green.
    if (apr >= 100) return Theme::Portal::color(QStringLiteral("var(--orange-2)"));
    if (apr >= 15) return Theme::Portal::color(QStringLiteral("var(--green)"));
    if (apr >= 5) return Theme::Portal::color(QStringLiteral("var(--text)"));
    return Theme::Portal::color(QStringLiteral("var(--text-3)"));
}

AprText aprText(double apr, const std::string& pair)
{
    const Json pairValue(pair), aprValue(apr);
    // The test looks at the pair and the figure together. When it holds, the number itself is not
    // shown.
    if (P::isDynamicAprPair(&pairValue, &aprValue)) return {QStringLiteral("Dynamic"), true};
    return {percentText(apr), false};
}

QString positionCount(std::size_t count)
{
    return QString::number(count) + QStringLiteral(" position") + (count == 1 ? "" : "s");
}

QString lineCount(std::size_t count)
{
    return '(' + QString::number(count) + QStringLiteral(" line") + (count == 1 ? "" : "s") + ')';
}

QColor strategyBarColor(const std::string& strategy)
{
    const auto& table = P::strategyBarColor();
    if (auto it = table.find(strategy); it != table.end()) return Theme::Portal::color(QString::fromStdString(it->second));
    return Theme::Portal::color(QStringLiteral("rgba"));
}

QString strategyRoute(const std::string& id)
{
    // The id comes from the portal: one segment, whatever it holds ("/", "?", "#", "..").
    return QStringLiteral("/vantri/strategy/") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(id)));
}

QVariantMap strategyRouteState(const std::string& name)
{
    return {{QStringLiteral("strategyName"), QString::fromStdString(name)}};
}

QString poolsWord(int64_t allocs)
{
    return allocs == 1 ? QStringLiteral(" pool") : QStringLiteral(" pools");
}

QString pctText(double pct)
{
    // Rounding a NaN or an infinity to an integer gives no meaningful value, so they leave here as
    // a dash.
    if (!std::isfinite(pct)) return QStringLiteral("—");
    // Halves round away from zero, so 12.5 reads "13%". The text is not clamped, unlike the bar:
    // 130 reads "130%" beside a full bar.
    return QString::number(static_cast<int64_t>(std::llround(pct))) + '%';
}

double pctFraction(double pct)
{
    if (!std::isfinite(pct)) return 0;
    return std::clamp(pct / 100, 0.0, 1.0);
}

MaturityFace maturityFace(bool pending, int64_t positionCount, bool collapsed)
{
    // Pending is tested before the count, so the card already has a face while the count is still
    // 0. Once settled, a count of 0 hides it.
    if (pending) return collapsed ? MaturityFace::pendingPill : MaturityFace::pendingCard;
    if (positionCount <= 0) return MaturityFace::none;
    return collapsed ? MaturityFace::pill : MaturityFace::card;
}

// The age is cut and not rounded, so 12.9 days reads "12d". Its size is checked before the cast,
// because converting a double outside the integer's range is undefined.
MaturityFigures maturityFigures(double ageDays, double avgApr, double topApr)
{
    MaturityFigures out;
    // Adding a half and flooring rounds halves up: 42.5 becomes 43.
    out.percent = static_cast<int>(std::floor(P::maturityPct(ageDays) + 0.5));
    // An age that is not finite or past any real one reads as 0 days.
    out.ageDays = std::isfinite(ageDays) && std::fabs(ageDays) < 1e15 ? static_cast<int64_t>(std::trunc(ageDays)) : 0;
    // A top APR below the average cannot be shown as the best one, so the word replaces the
    // figure: an average of 8.5 with a top of 7 gives "8.50" and "Dynamic".
    out.dynamic = topApr < avgApr;
    out.avgApr = fixed2(avgApr);
    out.topApr = out.dynamic ? QStringLiteral("Dynamic") : fixed2(topApr);
    out.ageShort = QString::number(out.ageDays) + 'd';
    out.ageLong = QString::number(out.ageDays) + (out.ageDays == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
    return out;
}

ShellLook shellLook(bool pending, bool collapsed, bool hover)
{
    // Hover is ignored while pending; only the collapsed state changes the rim.
    if (pending) return {std::nullopt, collapsed ? 0.22 : 0.32};
    if (collapsed) return hover ? ShellLook{0.22, 0.5} : ShellLook{0.14, 0.32};
    return hover ? ShellLook{0.4, 0.85} : ShellLook{0.28, 0.55};
}

} // namespace kovra::PortfolioTexts
