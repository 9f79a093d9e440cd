/*
 * Holds the stateless rules and wording shared by the market's pages. Failures of several kinds
 * become one P2PError, typed amounts are filtered and measured, and text is passed around as
 * styled runs that turn into rich or plain text only at the end. The explainer builds its steps
 * from phrases() so that they read well even without a configuration. The lines for signing in and
 * for cancelling come from one helper, which walks the fields of the signed type and asks its
 * caller for each value.
 */
#include "Views/Market/P2PRules.hpp"

#include <functional>

#include <QTextBoundaryFinder>

#include "Encoding/JS.hpp"
#include "Encoding/Units.hpp"
#include "P2P/P2PPayment.hpp"
#include "Tesmo/TesmoData.hpp"

namespace kovra {

// Rethrows the failure to sort it by type. Handlers are tried from the top, so the market's own
// types must stay above std::exception, which would otherwise take any of them derived from it. A
// null pointer skips the rethrow and, like a thrown value that is no std::exception, ends at
// "Unknown error."
P2PError p2pError(const std::exception_ptr& failure)
{
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const P2PError& error) {
        return error;
    } catch (const P2PPayment::GuardError& error) {
        // The guard's code travels on as text, so callers can compare it with code() in the same
        // way as one sent by the server.
        return P2PError(error.message(), std::string(P2PPayment::rawValue(error.code())));
    } catch (const P2PPayment::BroadcastError& error) {
        return P2PError(error.message());
    } catch (const std::exception& error) {
        return P2PError(error.what());
    } catch (...) {
    }
    return P2PError("Unknown error.");
}

std::optional<std::string> p2pTermsVersion(const Json* config)
{
    const Json* version = config && config->isObject() ? config->find("termsVersion") : nullptr;
    // Only text counts: a version sent as the number 3 is not turned into "3" but treated as
    // missing.
    if (!version || !version->string() || version->string()->empty()) return std::nullopt;
    return *version->string();
}

// Works on the text, since a parsed number no longer shows how many digits were typed. For "1.25"
// the rest is "25" and the count 2; "5." counts 0. Whatever follows the first point is counted, so
// "1.2e5" has 3.
bool p2pDecimalsOk(const QString& text, int most)
{
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point < 0) return true;
    const QString rest = text.mid(point + 1);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, rest);
    int count = 0;
    while (graphemes.toNextBoundary() > 0) ++count;
    return count <= most;
}

// Keeps or drops characters one at a time, so "$1,250.50" becomes "1250.50". The result may still
// be no number, such as "1.2.3", and has to be parsed and checked afterwards.
QString p2pNumericFilter(const QString& text)
{
    QString kept;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        // Digits beyond the first plane come as surrogate pairs; each is judged as one character.
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(unit, text.at(i + 1));
            if (QChar::isNumber(code)) kept += text.mid(i, 2);
            ++i;
            continue;
        }
        // isNumber() covers the whole Unicode number category, not just 0 to 9. A lone surrogate
        // is no number and is dropped.
        if (unit.isNumber() || QStringLiteral(".-eE+").contains(unit)) kept += unit;
    }
    return kept;
}

QString p2pRichText(const P2PRuns& runs)
{
    QString html;
    for (const P2PRun& run : runs) {
        // Escaping must come before the tags are added, or the tags themselves would be escaped
        // and shown as text.
        QString words = run.text.toHtmlEscaped();
        if (run.italic) words = QStringLiteral("<i>") + words + QStringLiteral("</i>");
        if (run.bold) words = QStringLiteral("<b>") + words + QStringLiteral("</b>");
        html += words;
    }
    return html;
}

QString p2pPlainText(const P2PRuns& runs)
{
    QString text;
    for (const P2PRun& run : runs) text += run.text;
    return text;
}

namespace P2PExplainer {

Phrases phrases(const Json* config)
{
    const Json* object = config && config->isObject() ? config : nullptr;
    const Json* minimum = object ? object->find("minAmountUlvar") : nullptr;
    const Json* commission = object ? object->find("commissionBps") : nullptr;
    // These wordings stand unless a usable value replaces them, so the steps remain whole
    // sentences when the configuration is absent.
    Phrases out{QStringLiteral("a minimum amount"), QStringLiteral("a commission"), QStringLiteral("the seller's share")};
    // The number is only tested; the phrase shows the value as it was sent, so the text "250.50"
    // keeps its last zero.
    if (JS::truthy(minimum) && TesmoData::num(minimum) > 0)
        out.minimum = QString::fromStdString(JS::string(minimum)) + QStringLiteral(" Ulvar");
    // The commission is in basis points, hundredths of a percent: 2000 gives "20%" and "80%", 250
    // gives "2.5%" and "97.5%". Both phrases are replaced together, so they can't contradict each
    // other.
    const double bps = TesmoData::num(commission);
    if (JS::truthy(commission) && bps > 0) {
        out.commission = QString::fromStdString(Units::jsString(bps / 100)) + QStringLiteral("%");
        out.proceeds = QString::fromStdString(Units::jsString(100 - bps / 100)) + QStringLiteral("%");
    }
    return out;
}

std::vector<P2PRuns> sellingSteps(const Phrases& p)
{
    return {
        {{"Pick a position.", true}, {" Your Release Pool positions show how much Ulvar is still unsold."}},
        {{"Set an amount and a price.", true},
         {" List at least " + p.minimum +
          " at the price you choose per Ulvar. Your offer appears in the order book for everyone to see."}},
        {{"Get paid when someone buys.", true},
         {" You receive " + p.proceeds + " of the sale in "},
         {"Tolk", true},
         {", sent to your wallet automatically within about a minute. Ulvar keeps " + p.commission + " as commission."}},
        {{"Stay in control.", true},
         {" Cancel an offer at any time, except for the part a buyer is already paying for. If the pool sells some of "
          "your coins while your offer is open, the offer shrinks to match, and any buyer is refunded the difference."}},
    };
}

std::vector<P2PRuns> buyingSteps()
{
    return {
        {{"Choose offers.", true}, {" Offers are listed cheapest first. You can also sort by how fast a position pays out."}},
        {{"Pay in Tolk.", true},
         {" You pay in Tolk on the Ulvar network. Your wallet needs a little native Ulvar for the network fee."}},
        {{"Receive the coins.", true},
         {" Once your payment is confirmed on the Ulvar network, usually in under a minute, the Ulvar are added to a "
          "Release Pool position in your name (category A)."}},
        {{"Earn and resell.", true},
         {" Bought Ulvar earn from future pool sales like any other position, and you can list them on P2P again."}},
    };
}

} // namespace P2PExplainer

namespace {

// The domain's name and chain, the message type, then each field of the type with its value.
std::vector<P2PSignedLine> signedLines(const JsonObject& domain, const std::string& primaryType, const EIP712::Types& types,
                                       const std::function<QString(const std::string&)>& valueOf)
{
    auto text = [](const Json* value) { return QString::fromStdString(value ? JS::string(value) : std::string("—")); };
    std::vector<P2PSignedLine> lines = {
        {QStringLiteral("Market"), text(domain.find("name"))},
        {QStringLiteral("Chain id"), text(domain.find("chainId"))},
        {QStringLiteral("Message type"), QString::fromStdString(primaryType)},
    };
    auto found = types.find(primaryType);
    // An undeclared type has no fields to list, so only the three general lines are returned.
    if (found == types.end()) return lines;
    // The lines follow the order in which the type declares its fields, not the order of the
    // message's keys.
    for (const EIP712::Field& field : found->second)
        lines.push_back({QString::fromStdString(field.name) + QStringLiteral(" (") + QString::fromStdString(field.type) +
                             QStringLiteral(")"),
                         valueOf(field.name)});
    return lines;
}

} // namespace

std::vector<P2PSignedLine> p2pSignedLines(const P2PClient::Challenge& challenge)
{
    // Values are looked up by field name. A field that the type declares but the message lacks
    // still gets its line, with a dash.
    return signedLines(challenge.typedData.domain(), challenge.primaryType, challenge.typedData.types(), [&](const std::string& name) {
        const Json* value = challenge.message.find(name);
        return QString::fromStdString(value ? JS::string(value) : std::string("—"));
    });
}

std::vector<P2PSignedLine> p2pCancelLines(const QString& seller, const QString& orderUuid)
{
    const std::string type = "CancelOrder";
    // There is no challenge to read here: the domain and the field list come from P2PClient
    // itself, and the lambda supplies the values.
    return signedLines(P2PClient::domain(), type, P2PClient::types(type), [&](const std::string& name) {
        if (name == "seller") return seller;
        if (name == "orderId") return orderUuid;
        if (name == "nonce") return QStringLiteral("a fresh one, made when you sign");
        // The nonce and the deadline don't exist yet while the user reads this, so both are
        // described in words. Dividing by 60 turns the lifetime into minutes: 600 would read "10
        // minutes after you sign".
        if (name == "deadline") return QString::number(P2PClient::actionLifetime / 60) + QStringLiteral(" minutes after you sign");
        return QStringLiteral("—");
    });
}

} // namespace kovra
