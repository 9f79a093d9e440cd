/*
 * Runs the form for adding or editing an EVM network, with one connection test serving both the
 * test button and the save. load() fills the form from the listed record and its override, and the
 * setters then change it, emitting changed() for the page. save() checks the fields, and when the
 * trimmed RPC address differs from the last validated one it goes through testConnection() first,
 * reaching write() only if finishTest() accepts the chain id. existing_, set once load() has found
 * the record, decides between adding and editing.
 */
#include "Views/Settings/AddEditNetworkModel.hpp"

#include "Encoding/Graphemes.hpp"
#include "Network/EVMClient.hpp"
#include "Network/URLSession.hpp"
#include "Storage/WalletStorage.hpp"
#include "Views/Settings/SettingsHost.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/NetworkRecords.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

namespace {

const QString networksPath = QStringLiteral("/settings/networks");

QString qtext(const std::string& text) { return QString::fromStdString(text); }

std::string trimmed(const QString& text) { return std::string(Graphemes::trimWhitespace(text.toStdString())); }

// Gives an empty string for a null record, a missing key or a value that is not a string, so
// callers need no checks of their own.
QString stringMember(const Json* record, std::string_view key)
{
    const Json* value = record ? record->find(key) : nullptr;
    return value && value->string() ? qtext(*value->string()) : QString();
}

// Blank for the save button: spaces and tabs count, line breaks do not.
bool blank(const QString& text)
{
    // all_of is true for an empty range, so an empty field counts as blank too.
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QChar(0x2028) && c != QChar(0x2029) &&
               c != QChar(0x85) && c != QChar(0x0B) && c != QChar(0x0C);
    });
}

} // namespace

AddEditNetworkModel::AddEditNetworkModel(SettingsHost& host, std::optional<std::string> id, QObject* parent)
    : QObject(parent), host_(host), id_(std::move(id))
{
}

void AddEditNetworkModel::load()
{
    if (!id_) return;
    auto storage = host_.storage();
    const JsonArray chains = storage ? EVMWallet::allChains(*storage) : JsonArray();
    // Points into chains, which must stay unchanged while the pointer is in use; existing_ takes a
    // copy that outlives this method.
    const Json* found = nullptr;
    for (const Json& record : chains)
        if (NetworkRecords::idOf(record) == *id_) {
            found = &record;
            break;
        }
    if (!found) {
        host_.go(networksPath, true);
        return;
    }
    existing_ = *found;
    name_ = stringMember(found, "name");
    symbol_ = stringMember(found, "symbol");
    detectedChainId_ = qtext(*id_);
    defaultRPC_ = stringMember(found, "rpc");
    auto override = NetworkRecords::overrideOf(storage.get(), *id_);
    const QString overrideRPC = stringMember(override ? &*override : nullptr, "rpc");
    // A text in the override's rpc wins over the listed one, while defaultRPC_ keeps the listed
    // address for resetRPC().
    rpcURL_ = override && override->find("rpc") && override->find("rpc")->string() ? overrideRPC : defaultRPC_;
    // The loaded address counts as validated, so saving only a new name or explorer does not start
    // a connection test.
    validatedRPC_ = rpcURL_;
    const Json* explorer = override ? override->find("exploreruri") : nullptr;
    if (!explorer || !explorer->string()) explorer = found->find("exploreruri");
    explorerURL_ = explorer && explorer->string() ? qtext(WalletTokens::stripExplorerPublic(*explorer->string())) : QString();
    // Taken from the listed record, not from the override, and in the same form that
    // explorerMessage() compares with.
    storedExplorer_ = NetworkRecords::explorerTx(EVMWallet::text(found->find("exploreruri")));
    emit changed();
}

// False until load() has found the record, even when an id was given.
bool AddEditNetworkModel::isBuiltIn() const { return existing_ && id_ && NetworkRecords::isBuiltIn(*id_); }

QString AddEditNetworkModel::title() const
{
    return existing_ ? QStringLiteral("Edit Network") : QStringLiteral("Add Network");
}

void AddEditNetworkModel::setName(const QString& name)
{
    if (name == name_) return;
    name_ = name;
    emit changed();
}

void AddEditNetworkModel::setRPCURL(const QString& url)
{
    // The same text has to return here, or a field echoing what the page just wrote into it would
    // cancel a running test and wipe its status.
    if (url == rpcURL_) return;
    rpcURL_ = url;
    // A test of the address that was in the field no longer speaks for it.
    test_.cancel();
    rpcStatus_ = RPCStatus::idle;
    rpcMessage_.clear();
    emit changed();
}

void AddEditNetworkModel::setSymbol(const QString& symbol)
{
    if (symbol == symbol_) return;
    symbol_ = symbol;
    emit changed();
}

void AddEditNetworkModel::setExplorerURL(const QString& url)
{
    if (url == explorerURL_) return;
    explorerURL_ = url;
    emit changed();
}

QString AddEditNetworkModel::explorerMessage() const
{
    const std::string explorer = NetworkRecords::explorerTx(trimmed(explorerURL_));
    // Text that is no web address gets no sentence here, because save() raises a separate alert
    // for it.
    if (!NetworkRecords::isWebAddress(explorer) || NetworkRecords::mayUse(explorer, storedExplorer_)) return {};
    return qtext(std::string(NetworkRecords::plainHTTPText));
}

QString AddEditNetworkModel::testTitle() const
{
    return rpcStatus_ == RPCStatus::testing ? QStringLiteral("Testing...") : QStringLiteral("Test Connection");
}

void AddEditNetworkModel::resetRPC()
{
    test_.cancel();
    rpcURL_ = defaultRPC_;
    rpcStatus_ = RPCStatus::idle;
    rpcMessage_.clear();
    // The default counts as validated, so a save after a reset does not have to test it again.
    validatedRPC_ = defaultRPC_;
    emit changed();
}

QString AddEditNetworkModel::saveTitle() const
{
    if (saving_) return QStringLiteral("Saving...");
    return existing_ ? QStringLiteral("Save Changes") : QStringLiteral("Add Network");
}

bool AddEditNetworkModel::canSave() const
{
    // save() asks this again itself, so a call that does not come from the button is also refused
    // during a test or a save.
    return !saving_ && rpcStatus_ != RPCStatus::testing && !blank(rpcURL_);
}

void AddEditNetworkModel::testConnection(std::function<void(bool)> then)
{
    const std::string url = trimmed(rpcURL_);
    if (url.empty()) {
        host_.raiseAlert(QStringLiteral("Missing RPC URL"), QStringLiteral("Enter an RPC URL before testing the connection."));
        if (then) then(false);
        return;
    }
    if (!NetworkRecords::isWebAddress(url)) {
        test_.cancel();
        fail(QString::fromLatin1(schemeText), then);
        return;
    }
    // Not even the chain id is asked in the clear; the address loaded for the network is its own.
    if (!NetworkRecords::mayUse(url, defaultRPC_.toStdString())) {
        test_.cancel();
        fail(qtext(std::string(NetworkRecords::plainHTTPText)), then);
        return;
    }
    rpcStatus_ = RPCStatus::testing;
    rpcMessage_.clear();
    auto session = host_.urlSession();
    if (!session) session = URLSession::shared();
    // The work captures the address and the session by value and does not touch the model.
    // finishTest() receives that same address, so what becomes validated is exactly what was
    // asked.
    test_.run(
        qtext(url), [url, session] { return EVMClient::connect(url, session)->chainId(); },
        [this, url, then](uint64_t chainId) { finishTest(chainId, url, then); },
        [this, then](std::exception_ptr) { fail(QString::fromLatin1(failedText), then); });
    emit changed();
}

void AddEditNetworkModel::finishTest(uint64_t chainId, const std::string& url, const std::function<void(bool)>& then)
{
    // The signer takes a signed 64-bit chain id; 0 names no network.
    if (auto problem = NetworkRecords::chainIdProblem(chainId)) return fail(qtext(*problem), then);
    const std::string text = std::to_string(chainId);
    // Ids are compared as decimal text: editing network 1 and receiving 137 fails with "Chain ID
    // mismatch: expected 1, received 137." A new network has no id to match and takes the one
    // received.
    if (existing_ && id_ && text != *id_)
        return fail(QStringLiteral("Chain ID mismatch: expected ") + qtext(*id_) + QStringLiteral(", received ") +
                        qtext(text) + QStringLiteral("."),
                    then);
    detectedChainId_ = qtext(text);
    validatedRPC_ = qtext(url);
    rpcStatus_ = RPCStatus::success;
    rpcMessage_ = existing_ ? QStringLiteral("RPC connection verified.")
                            : QStringLiteral("RPC connection verified. Chain ID ") + qtext(text) + QStringLiteral(" detected.");
    emit changed();
    if (then) then(true);
}

void AddEditNetworkModel::fail(const QString& message, const std::function<void(bool)>& then)
{
    // validatedRPC_ and detectedChainId_ keep their earlier values after a failure.
    rpcStatus_ = RPCStatus::error;
    rpcMessage_ = message;
    emit changed();
    if (then) then(false);
}

void AddEditNetworkModel::save()
{
    if (!canSave() || !host_.storage()) return;
    const std::string rpc = trimmed(rpcURL_);
    if (rpc.empty()) {
        host_.raiseAlert(QStringLiteral("Missing RPC URL"), QStringLiteral("Please enter an RPC URL."));
        return;
    }
    // For a new network only an accepted test fills detectedChainId_, so one must have succeeded
    // before the save gets past this point.
    if (!existing_ && (trimmed(name_).empty() || trimmed(symbol_).empty() || detectedChainId_.isEmpty())) {
        host_.raiseAlert(QStringLiteral("Missing Fields"), QStringLiteral("Please complete all required network fields."));
        return;
    }
    const std::string explorer = NetworkRecords::explorerTx(trimmed(explorerURL_));
    if (!explorer.empty() && !NetworkRecords::isWebAddress(explorer)) {
        host_.raiseAlert(QStringLiteral("Invalid Explorer URL"),
                         QStringLiteral("Enter an http or https block explorer address, or leave it empty."));
        return;
    }
    if (const QString refused = explorerMessage(); !refused.isEmpty()) {
        host_.raiseAlert(QStringLiteral("Unencrypted Explorer URL"), refused);
        return;
    }
    // The trimmed text is compared, so a space typed after a validated address does not cause
    // another test.
    if (qtext(rpc) != validatedRPC_) {
        // Writing waits for the test's answer; a rejected address leaves the form open with the
        // reason in the status line.
        testConnection([this](bool accepted) {
            if (accepted) write();
        });
        return;
    }
    write();
}

void AddEditNetworkModel::write()
{
    saving_ = true;
    emit changed();
    const NetworkRecords::Form form{name_.toStdString(), symbol_.toStdString(), rpcURL_.toStdString(),
                                    explorerURL_.toStdString()};
    auto saved = NetworkRecords::save(host_.storage().get(), form, existing_, id_.value_or(""),
                                      detectedChainId_.toStdString(), defaultRPC_.toStdString(), host_.activeChainId());
    // A refused save keeps the page and the typed values, and frees the save button for another
    // try.
    if (saved.problem) {
        saving_ = false;
        host_.raiseAlert(qtext(saved.problem->title), qtext(saved.problem->message));
        emit changed();
        return;
    }
    if (saved.active) host_.changeActiveNetwork(*saved.active);
    // A new network joins the engine's list; the active network stays.
    else if (!existing_) host_.refreshNetworks();
    host_.go(networksPath);
    // Cleared only after the navigation call returns, so canSave() refuses a second save until
    // then.
    saving_ = false;
    emit changed();
}

void AddEditNetworkModel::back() { host_.go(networksPath); }

} // namespace kovra
