#pragma once
// The market pages' plain rules: any failure as the market's error, the fraction-digit limit and
// the numeric filter of typed amounts, styled runs of text, the explainer's three phrases, and
// the sign-in confirmation's lines. Pure; safe from any thread.
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "Encoding/Json.hpp"
#include "P2P/P2PClient.hpp"
#include "P2P/P2PError.hpp"

namespace kovra {

// The failure as the market's error: a P2PError as it is; a payment guard's refusal with its code;
// a broadcast failure with its sentence; anything else with its own description.
P2PError p2pError(const std::exception_ptr& failure);
// True when the text has no "." or at most `most` characters (as the user sees them) after the
// first one.
bool p2pDecimalsOk(const QString& text, int most);
// What an amount field keeps of a typed or pasted text: numeric characters of any script and
// ".-eE+", in their order; nothing else is checked.
QString p2pNumericFilter(const QString& text);

// The terms version the market's configuration asks a payment or an order to accept; none when it
// is missing, not text or empty, and then nothing may be signed.
std::optional<std::string> p2pTermsVersion(const Json* config);

// A run of a styled text: its words and whether they are bold or italic. Runs are set as plain
// text, so what a server sent can never become markup.
struct P2PRun {
    QString text;
    bool bold = false;
    bool italic = false;
    bool operator==(const P2PRun&) const = default;
};
using P2PRuns = std::vector<P2PRun>;
// The runs as rich text, each run's words escaped.
QString p2pRichText(const P2PRuns& runs);
// The runs' words without their styles.
QString p2pPlainText(const P2PRuns& runs);

namespace P2PExplainer {

// The explainer's phrases from the market configuration (absent when it could not be read).
struct Phrases {
    QString minimum;    // "250.50 Ulvar", or "a minimum amount"
    QString commission; // "20%", or "a commission"
    QString proceeds;   // "80%", or "the seller's share"
    bool operator==(const Phrases&) const = default;
};
Phrases phrases(const Json* config);

// The four steps of each card, as styled runs.
std::vector<P2PRuns> sellingSteps(const Phrases& phrases);
std::vector<P2PRuns> buyingSteps();

} // namespace P2PExplainer

// The lines of what a sign-in signs, for the user to read before signing: the market's name, the
// chain id, the message's type, then each field of the message with its type and value.
struct P2PSignedLine {
    QString label;
    QString value;
    bool operator==(const P2PSignedLine&) const = default;
};
std::vector<P2PSignedLine> p2pSignedLines(const P2PClient::Challenge& challenge);
// What cancelling an order signs, in the same lines; its nonce and deadline are made as it is
// signed.
std::vector<P2PSignedLine> p2pCancelLines(const QString& seller, const QString& orderUuid);

} // namespace kovra
