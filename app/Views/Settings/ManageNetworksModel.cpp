/*
 * Supplies the networks page with two lists of rows, custom and built-in, read from wallet
 * storage. Removal takes two steps: askRemove() keeps the chosen row, then confirmRemove() deletes
 * its record and reloads the lists, or cancelRemove() drops the question. Navigation works only
 * while the session is unlocked.
 */
#include "Views/Settings/ManageNetworksModel.hpp"

#include <QUrl>

#include "Encoding/Graphemes.hpp"
#include "Storage/WalletStorage.hpp"
#include "Views/Settings/SettingsHost.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/NetworkRecords.hpp"

namespace kovra {

namespace {

QString qtext(const std::string& text) { return QString::fromStdString(text); }

// A missing member and one that is not a string both give an empty text, so an incomplete record
// still makes a row.
std::string stringMember(const Json& record, std::string_view key)
{
    const Json* value = record.find(key);
    return value && value->string() ? *value->string() : std::string();
}

// The values fill Row by position, so their order must match its fields. Symbol "ETH" with id "1"
// gives the initial "E" and the detail "ETH · Chain ID 1". Only a built-in network can be marked
// as overridden, and only a custom one gets the last flag.
ManageNetworksModel::Row rowOf(const Json& record, bool builtIn, const std::set<std::string, std::less<>>& overridden)
{
    const std::string symbol = stringMember(record, "symbol");
    const std::string id = NetworkRecords::idOf(record);
    return {qtext(Graphemes::prefix(symbol, 1)), qtext(stringMember(record, "name")),
            qtext(symbol) + QStringLiteral(" \u00b7 Chain ID ") + qtext(id), qtext(id),
            builtIn && overridden.contains(id), NetworkRecords::sendsInClear(record), !builtIn};
}

} // namespace

ManageNetworksModel::ManageNetworksModel(SettingsHost& host, QObject* parent) : QObject(parent), host_(host) {}

// Without storage both lists end up empty. They are cleared before filling, so repeated calls do
// not double the rows.
void ManageNetworksModel::load()
{
    auto storage = host_.storage();
    const auto overridden = NetworkRecords::overrideKeys(storage.get());
    const auto groups = NetworkRecords::group(storage ? EVMWallet::allChains(*storage) : JsonArray());
    custom_.clear();
    builtIn_.clear();
    for (const Json& record : groups.custom) custom_.push_back(rowOf(record, false, overridden));
    for (const Json& record : groups.builtIn) builtIn_.push_back(rowOf(record, true, overridden));
    loading_ = false;
    emit changed();
}

void ManageNetworksModel::go(const QString& path)
{
    if (host_.state() != AuthSession::State::unlocked) return;
    host_.go(path);
}

void ManageNetworksModel::back() { go(QStringLiteral("/settings")); }

void ManageNetworksModel::add() { go(QStringLiteral("/settings/networks/edit")); }

// The id is percent-encoded to stay a single path segment: "a/b" becomes "a%2Fb". The encoded form
// is plain ASCII, so reading it as Latin-1 loses nothing.
void ManageNetworksModel::edit(const QString& id)
{
    go(QStringLiteral("/settings/networks/edit/") + QString::fromLatin1(QUrl::toPercentEncoding(id)));
}

// Keeps a copy of the row, not its index, so a reload that reorders the list cannot change which
// network is removed.
void ManageNetworksModel::askRemove(std::size_t customIndex)
{
    if (customIndex >= custom_.size()) return;
    removing_ = custom_[customIndex];
    emit changed();
}

QString ManageNetworksModel::removeMessage() const
{
    return QStringLiteral("This will remove ") + (removing_ ? removing_->name : QString()) +
           QStringLiteral(" from your wallet.");
}

void ManageNetworksModel::cancelRemove()
{
    if (!removing_) return;
    removing_.reset();
    emit changed();
}

void ManageNetworksModel::confirmRemove()
{
    if (!removing_) return;
    // The id is copied out before the reset destroys the row that holds it.
    const std::string id = removing_->id.toStdString();
    removing_.reset();
    if (auto storage = host_.storage()) {
        try {
            NetworkRecords::remove(*storage, id);
            // The engine's list drops it; an engine on that network keeps it until the user switches.
            if (host_.activeChainId() != id) host_.refreshNetworks();
        } catch (const std::exception&) {
            host_.raiseAlert(qtext(NetworkRecords::saveFailed.title), qtext(NetworkRecords::saveFailed.message));
        }
    }
    // Runs after a failed removal too, so the lists show what storage really holds. Its changed()
    // also tells the page that the question is closed.
    load();
}

} // namespace kovra
