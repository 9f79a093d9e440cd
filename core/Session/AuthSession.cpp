#include "Session/AuthSession.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "Accounts/AddressMatcher.hpp"
#include "Crypto/PasswordHash.hpp"
#include "Crypto/Primitives.hpp"
#include "Encoding/Graphemes.hpp"
#include "Encoding/UTF8.hpp"
#include "Session/SessionError.hpp"
#include "Storage/LeftoverCopies.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/P2PPaymentStore.hpp"
#include "Storage/StoredJson.hpp"
#include "Storage/WalletStorage.hpp"

namespace kovra {

namespace {

constexpr std::string_view kRateLimit = "__authRateLimit";
constexpr std::string_view kLogin = "login";
constexpr std::string_view kAppPassword = LegacyStorage::appPasswordAccount;
constexpr std::string_view kMnemonic = "mnemonic";
constexpr std::string_view kWallets = "wallets";
constexpr std::string_view kLastUnlocked = "lastWalletUnlocked";
// Settings that belong to the wallet as a whole and go with it at a reset.
constexpr std::string_view kWalletSettings[] = {kLastUnlocked, "hiddenWallets", "pendingTransactions",
                                                "vantri_sessions"};
// Token tables are named after the account they list ("token-<address>-…").
constexpr std::string_view kTokenTablePrefix = "token-";

// A secret as a compact JSON string, built in wiped memory (escapes as JSON.stringify).
SecretBytes jsonString(const SecretString& secret)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    SecretBytes out;
    out.reserve(secret.size() + 2);
    out.push_back('"');
    for (char ch : secret.reveal()) {
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != '"' && c != '\\') {
            out.push_back(c);
            continue;
        }
        out.push_back('\\');
        switch (c) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '\b': out.push_back('b'); break;
        case '\f': out.push_back('f'); break;
        case '\n': out.push_back('n'); break;
        case '\r': out.push_back('r'); break;
        case '\t': out.push_back('t'); break;
        default:
            for (char d : {'u', '0', '0', hexDigits[c >> 4], hexDigits[c & 0xF]}) out.push_back(static_cast<uint8_t>(d));
        }
    }
    out.push_back('"');
    return out;
}

// The NFC form of a secret, with ICU's plain-string result wiped at once.
SecretString canonicalSecret(const SecretString& text)
{
    std::string form = Graphemes::canonicalForm(text.reveal());
    SecretString secret(form);
    OPENSSL_cleanse(form.data(), form.capacity());
    return secret;
}

// The system's secure generator as a uniform random bit generator for std::shuffle.
struct SecureRandom {
    using result_type = uint64_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
    result_type operator()() const
    {
        Bytes bytes = Primitives::randomBytes(sizeof(result_type));
        result_type value = 0;
        for (uint8_t b : bytes) value = (value << 8) | b;
        return value;
    }
};

bool hasMatch(std::string_view text, bool (*matches)(unsigned char))
{
    return std::any_of(text.begin(), text.end(), [&](char c) { return matches(static_cast<unsigned char>(c)); });
}

// The active account after sync: the first EVM, Ulvar, NON-EVM account, else the lists' ACTIVE.
std::optional<AccountInfo> firstAccount(const AccountInfos& lists)
{
    for (const auto* list : {&lists.EVM, &lists.Ulvar, &lists.nonEVM})
        if (!list->empty()) return list->front();
    return lists.ACTIVE;
}

std::string decimal(std::size_t value)
{
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

struct AuthSession::RateLimit {
    int64_t failedAttempts = 0;
    double lockoutUntil = 0;

    static RateLimit fromJson(const Json& value)
    {
        const JsonObject* object = value.object();
        if (!object) throw JsonError("rate limit is not an object");
        const Json* failed = object->find("failedAttempts");
        const Json* until = object->find("lockoutUntil");
        if (!failed || !until) throw JsonError("rate limit lacks a member");
        auto count = failed->exactInt64();
        auto end = until->number();
        if (!count || !end || !std::isfinite(*end)) throw JsonError("rate limit member of the wrong type");
        return {*count, *end};
    }
    Json toJson() const
    {
        Json value = Json::emptyObject();
        value.set("failedAttempts", Json(static_cast<long long>(failedAttempts)));
        value.set("lockoutUntil", Json(lockoutUntil));
        return value;
    }
};

AuthSession::AuthSession(std::shared_ptr<const WalletStorage> storage, const Clock& clock)
    : storage_(std::move(storage))
    , clock_(clock)
    , accounts_(storage_, clock)
    , keys_([this] { return accounts_.readableWallets(); })
{
}

AuthSession::State AuthSession::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

std::optional<AccountInfo> AuthSession::activeAccount() const
{
    std::lock_guard lock(mutex_);
    return activeAccount_;
}

int64_t AuthSession::failedAttempts() const
{
    std::lock_guard lock(mutex_);
    return failedAttempts_;
}

double AuthSession::lockoutUntil() const
{
    std::lock_guard lock(mutex_);
    return lockoutUntil_;
}

double AuthSession::lockoutRemaining() const
{
    const double now = static_cast<double>(nowMs());
    std::lock_guard lock(mutex_);
    return std::max(0.0, (lockoutUntil_ - now) / 1000);
}

void AuthSession::setState(State state)
{
    {
        std::lock_guard lock(mutex_);
        state_ = state;
    }
    if (onStateChange) onStateChange(state);
}

void AuthSession::storeRateLimit(bool reset)
{
    std::lock_guard writing(rateLimitWrite_);
    RateLimit record;
    {
        std::lock_guard lock(mutex_);
        // Failures counted over a record that did not read stay in memory: only the reset after a
        // right password (or of the wallet) replaces that record.
        if (rateLimitUnreadable_ && !reset) return;
        record = {failedAttempts_, lockoutUntil_};
    }
    try {
        storage_->app().set(kRateLimit, record);
        std::lock_guard lock(mutex_);
        rateLimitUnreadable_ = false;
    } catch (const std::exception&) {
        // The counters hold in memory; only a restart would lose them.
    }
}

std::optional<std::string> AuthSession::storageProblem() const
{
    std::lock_guard lock(mutex_);
    return storageProblem_;
}

std::pair<AuthSession::State, std::optional<std::string>> AuthSession::storedState() const
{
    SecureStore& secure = storage_->secure();
    try {
        if (secure.read(kWallets)) return {State::locked, std::nullopt};
        // A phrase or login without lists is an unfinished sign-up: still the user's, so the
        // unlock screen (with its reset) is shown, never the onboarding that would replace it.
        if (secure.contains(kMnemonic) || secure.contains(kLogin)) return {State::locked, std::nullopt};
        return {State::noAccount, std::nullopt};
    } catch (const std::exception& error) {
        return {State::unavailable, std::string(error.what())};
    }
}

void AuthSession::publishStoredState()
{
    auto [state, problem] = storedState();
    {
        std::lock_guard lock(mutex_);
        storageProblem_ = std::move(problem);
        if (state != State::locked) activeAccount_.reset();
    }
    setState(state);
}

void AuthSession::readRateLimit()
{
    AppStore& app = storage_->app();
    auto record = app.get<RateLimit>(kRateLimit);
    // A record that is there but does not read must not unlock the limiter: it counts as a lockout
    // that starts now, and it is kept as it is until a right password resets the counters.
    const bool unreadable = !record && app.contains(kRateLimit);
    const int64_t now = nowMs();
    std::lock_guard lock(mutex_);
    if (unreadable) {
        // A second read (a retry of load) keeps the lockout already counted instead of starting
        // another one.
        if (!rateLimitUnreadable_) {
            failedAttempts_ = freeAttempts + 1;
            lockoutUntil_ = static_cast<double>(now) + baseLockoutMs;
        }
    } else {
        failedAttempts_ = record ? record->failedAttempts : 0;
        lockoutUntil_ = record ? record->lockoutUntil : 0;
    }
    rateLimitUnreadable_ = unreadable;
    rateLimitRead_ = true;
}

void AuthSession::load()
{
    {
        std::lock_guard attempt(attempts_);
        readRateLimit();
        std::lock_guard lock(mutex_);
        ownLogin_ = false;
    }
    publishStoredState();
}

void AuthSession::refuseOverStoredWallet() const
{
    SecureStore& secure = storage_->secure();
    bool ownLogin = false;
    {
        std::lock_guard lock(mutex_);
        ownLogin = ownLogin_;
    }
    if (secure.contains(kWallets) || secure.contains(kMnemonic) || (!ownLogin && secure.contains(kLogin)))
        throw SessionError(SessionError::walletExists);
}

bool AuthSession::unlock(const SecretString& password)
{
    std::unique_lock attempt(attempts_);
    if (lockedOut()) return false;

    auto login = StoredJson::parse(storage_->json(kLogin));
    if (!login || !login->object()) return false;
    const Json* stored = login->object()->find("password");
    if (!stored || !stored->string() || stored->string()->empty()) return false;

    if (PasswordHash::verify(password, *stored->string())) {
        try {
            // Earlier versions kept the password itself here, recoverably; nothing reads it.
            storage_->secure().remove(kAppPassword);
        } catch (const std::exception&) {
            // The next unlock tries again; the unlock does not depend on it.
        }
        // The attempt is judged: the state report and the hooks run without holding it, so a hook
        // may load or lock the session.
        attempt.unlock();
        completeUnlock();
        if (onPasswordUnlock) onPasswordUnlock(password);
        return true;
    }

    countFailure();
    return false;
}

bool AuthSession::lockedOut()
{
    bool read = false;
    {
        std::lock_guard lock(mutex_);
        read = rateLimitRead_;
    }
    if (!read) readRateLimit();
    const double now = static_cast<double>(nowMs());
    std::lock_guard lock(mutex_);
    return failedAttempts_ > freeAttempts && lockoutUntil_ > now;
}

void AuthSession::countFailure()
{
    {
        const int64_t now = nowMs();
        std::lock_guard lock(mutex_);
        if (failedAttempts_ < std::numeric_limits<int64_t>::max()) ++failedAttempts_;
        if (failedAttempts_ > freeAttempts) {
            // Bounded doubling: an unbounded one overflows to infinity near 1,000 failures, and an
            // infinite end time cannot be stored, so a restart would end the lockout.
            const int64_t doublings = std::min<int64_t>(failedAttempts_ - freeAttempts - 1, maxLockoutDoublings);
            lockoutUntil_ = static_cast<double>(now) + std::ldexp(baseLockoutMs, static_cast<int>(doublings));
        }
    }
    storeRateLimit();
}

AuthSession::PasswordCheck AuthSession::checkPassword(const SecretString& password)
{
    std::lock_guard attempt(attempts_);
    if (lockedOut()) return PasswordCheck::lockedOut;

    auto text = storage_->secure().read(kLogin);
    if (!text) return PasswordCheck::noPassword;
    // A record that is there but does not read is no missing password: say it could not be read.
    auto login = StoredJson::parse(text);
    if (!login || !login->object()) throw SessionError(SessionError::unreadableLogin);
    const Json* stored = login->object()->find("password");
    if (!stored || !stored->string() || stored->string()->empty()) return PasswordCheck::noPassword;

    if (!PasswordHash::verify(password, *stored->string())) {
        countFailure();
        return PasswordCheck::mismatch;
    }
    {
        std::lock_guard lock(mutex_);
        failedAttempts_ = 0;
        lockoutUntil_ = 0;
    }
    storeRateLimit(true);
    return PasswordCheck::match;
}

AuthSession::Reveal AuthSession::revealPrivateKey(const SecretString& password, std::string_view publicKey)
{
    Reveal reveal{checkPassword(password), std::nullopt};
    if (reveal.check != PasswordCheck::match) return reveal;
    // Only the named account: never another one's key under its address.
    for (const WalletAccount& account : accounts_.readableWallets().all())
        if (account.publicKey == publicKey) {
            if (!account.privateKey.empty()) reveal.secret = account.privateKey;
            break;
        }
    return reveal;
}

AuthSession::Reveal AuthSession::revealRecoveryPhrase(const SecretString& password)
{
    Reveal reveal{checkPassword(password), std::nullopt};
    if (reveal.check != PasswordCheck::match) return reveal;
    auto text = storage_->secure().read(kMnemonic);
    if (!text) return reveal;
    auto phrase = StoredJson::parse(text);
    if (!phrase) throw SessionError(SessionError::unreadablePhrase);
    JsonWipe wipe(*phrase);
    if (const std::string* words = phrase->string(); words && !words->empty()) reveal.secret = SecretString(*words);
    return reveal;
}

void AuthSession::completeUnlock()
{
    {
        std::lock_guard lock(mutex_);
        failedAttempts_ = 0;
        lockoutUntil_ = 0;
    }
    storeRateLimit(true);
    try {
        storage_->app().setObject(kLastUnlocked, Json(static_cast<long long>(nowMs())));
    } catch (const std::exception&) {
        // Informational only.
    }
    // The active account is known before the state is reported: an unlock runs on a worker, and
    // a listener on the main thread may read it before this call returns.
    if (auto lists = accounts_.infos()) {
        std::optional<AccountInfo> active = lists->ACTIVE;
        if (!active) active = firstAccount(*lists);
        std::lock_guard lock(mutex_);
        activeAccount_ = std::move(active);
    }
    setState(State::unlocked);
    if (startHeartbeat) startHeartbeat();
}

void AuthSession::lock()
{
    if (stopHeartbeat) stopHeartbeat();
    setState(State::locked);
}

void AuthSession::windowDidResignKey()
{
    const auto now = clock_.now();
    std::lock_guard lock(mutex_);
    if (state_ == State::unlocked) lastBlur_ = now;
}

void AuthSession::windowDidBecomeKey()
{
    const auto now = clock_.now();
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::unlocked || !lastBlur_) return;
        const auto blurred = *lastBlur_;
        lastBlur_.reset();
        if (now - blurred <= autoLockInterval) return;
    }
    // The heartbeat keeps running on this path; the next unlock restarts it.
    setState(State::locked);
}

void AuthSession::activate(const AccountInfo& account)
{
    accounts_.activate(account);
    std::lock_guard lock(mutex_);
    activeAccount_ = account;
}

namespace {

// The session's refusal over a record read by the caller.
class RecordSigner final : public AccountSigner {
public:
    RecordSigner(const AuthSession& session, Wallets record) : session_(session), keys_(WalletsSigner::of(std::move(record))) {}

    bool holds(std::string_view address) const override { return unlocked() && keys_.holds(address); }
    void lendEVMKey(std::string_view address, const std::function<void(BytesView key)>& use) const override
    {
        if (!unlocked()) throw SessionError(SessionError::locked);
        keys_.lendEVMKey(address, use);
    }
    void lendSolanaKey(std::string_view publicKey, const std::function<void(std::string_view key)>& use) const override
    {
        if (!unlocked()) throw SessionError(SessionError::locked);
        keys_.lendSolanaKey(publicKey, use);
    }

private:
    bool unlocked() const { return session_.state() == AuthSession::State::unlocked; }

    const AuthSession& session_;
    WalletsSigner keys_;
};

} // namespace

std::unique_ptr<AccountSigner> AuthSession::signerOver(Wallets record) const
{
    return std::make_unique<RecordSigner>(*this, std::move(record));
}

void AuthSession::refuseWhileLocked() const
{
    if (state() != State::unlocked) throw SessionError(SessionError::locked);
}

bool AuthSession::holds(std::string_view address) const
{
    return state() == State::unlocked && keys_.holds(address);
}

void AuthSession::lendEVMKey(std::string_view address, const std::function<void(BytesView key)>& use) const
{
    refuseWhileLocked();
    keys_.lendEVMKey(address, use);
}

void AuthSession::lendSolanaKey(std::string_view publicKey, const std::function<void(std::string_view key)>& use) const
{
    refuseWhileLocked();
    keys_.lendSolanaKey(publicKey, use);
}

std::optional<std::string> AuthSession::passwordProblem(const SecretString& password, const SecretString& confirmation)
{
    const std::string_view text = password.reveal();
    const std::size_t length = UTF8::isValid(text) ? Graphemes::count(text) : text.size();
    if (length < 8) return "Password must be at least 8 characters.";
    if (!hasMatch(text, [](unsigned char c) { return c >= 'A' && c <= 'Z'; }))
        return "Password must include an uppercase letter.";
    if (!hasMatch(text, [](unsigned char c) { return c >= '0' && c <= '9'; }))
        return "Password must include a number.";
    // Every byte of a non-ASCII character is above 0x7F, so any such character counts as special.
    if (!hasMatch(text, [](unsigned char c) {
            return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
        }))
        return "Password must include a special character.";
    if (password == confirmation) return std::nullopt;
    const bool equivalent = UTF8::isValid(text) && UTF8::isValid(confirmation.reveal())
        && canonicalSecret(password) == canonicalSecret(confirmation);
    if (!equivalent) return "Passwords do not match.";
    return std::nullopt;
}

std::vector<AuthSession::ConfirmationQuestion> AuthSession::confirmationQuestions(const SecretString& phrase)
{
    std::vector<std::string_view> words;
    const std::string_view text = phrase.reveal();
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) words.push_back(text.substr(start, end - start));
        start = end + 1;
    }

    SecureRandom random;
    std::vector<std::size_t> positions(words.size());
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
    std::shuffle(positions.begin(), positions.end(), random);
    if (positions.size() >= 4) positions.resize(3);
    std::sort(positions.begin(), positions.end());

    std::vector<ConfirmationQuestion> questions;
    for (std::size_t p : positions) {
        std::vector<std::string_view> others;
        std::set<std::string_view> seen;
        for (std::size_t i = 0; i < words.size(); ++i)
            if (i != p && words[i] != words[p] && seen.insert(words[i]).second) others.push_back(words[i]);
        std::shuffle(others.begin(), others.end(), random);
        if (others.size() > 3) others.resize(3);

        ConfirmationQuestion question;
        question.position = static_cast<int>(p + 1);
        question.choices.emplace_back(words[p]);
        for (auto word : others) question.choices.emplace_back(word);
        std::shuffle(question.choices.begin(), question.choices.end(), random);
        questions.push_back(std::move(question));
    }
    return questions;
}

void AuthSession::savePassword(const SecretString& password)
{
    refuseOverStoredWallet();
    {
        std::lock_guard lock(mutex_);
        ownLogin_ = true;
    }
    const Bytes salt = Primitives::randomBytes(PasswordHash::saltLength);
    Json login = Json::emptyObject();
    login.set("email", Json(""));
    login.set("password", Json(PasswordHash::hash(password, salt)));
    storage_->secure().setObject(kLogin, login);
}

void AuthSession::finishSignUp(const SecretString& mnemonic)
{
    refuseOverStoredWallet();
    storage_->secure().setJSON(kMnemonic, jsonString(mnemonic));
    storage_->secure().set(kWallets, Wallets{});
    accounts_.createAccount(AccountTypes::EVM, "Account 1");

    auto lists = accounts_.infos();
    {
        std::lock_guard lock(mutex_);
        if (!lists) activeAccount_.reset();
        else if (!lists->EVM.empty()) activeAccount_ = lists->EVM.front();
        else activeAccount_ = lists->ACTIVE;
    }
    setState(State::unlocked);
}

std::optional<std::string> AuthSession::finishSync(const std::optional<SecretString>& mnemonic,
                                                   const std::vector<SyncPayload::HDAccount>& hdAccounts,
                                                   const std::vector<SyncPayload::ImportedAccount>& importedAccounts)
{
    refuseOverStoredWallet();
    storage_->secure().set(kWallets, Wallets{});
    if (mnemonic) storage_->secure().setJSON(kMnemonic, jsonString(*mnemonic));

    std::vector<std::string> failures;
    auto failed = [&](std::string_view name, std::string_view type) {
        failures.push_back(std::string(name) + " (" + std::string(type) + "): failed");
    };

    // The store derives each type's next index itself: the index decides only the order.
    std::vector<const SyncPayload::HDAccount*> ordered;
    for (const auto& account : hdAccounts) ordered.push_back(&account);
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) { return a->index < b->index; });
    for (const auto* account : ordered) {
        try {
            accounts_.createAccount(account->type, account->name);
        } catch (const std::exception&) {
            failed(account->name, account->type);
        }
    }
    for (const auto& account : importedAccounts) {
        try {
            accounts_.importPrivateKey(account.type, account.privateKey, account.name, false);
        } catch (const std::exception&) {
            failed(account.name, account.type);
        }
    }

    auto lists = accounts_.infos();
    {
        std::lock_guard lock(mutex_);
        activeAccount_ = lists ? firstAccount(*lists) : std::nullopt;
    }
    setState(State::unlocked);

    if (failures.empty()) return std::nullopt;
    const std::size_t total = hdAccounts.size() + importedAccounts.size();
    std::string summary = decimal(total - failures.size()) + " of " + decimal(total) + " accounts imported.\n\nFailed:\n";
    for (std::size_t i = 0; i < failures.size(); ++i) {
        if (i > 0) summary += '\n';
        summary += failures[i];
    }
    return summary;
}

std::vector<std::string> AuthSession::storedAddresses() const
{
    std::vector<std::string> addresses;
    if (auto lists = accounts_.wallets()) {
        for (const auto& account : lists->all()) addresses.push_back(account.publicKey);
        if (lists->ACTIVE) addresses.push_back(lists->ACTIVE->publicKey);
    }
    for (auto& hidden : accounts_.hiddenWallets()) addresses.push_back(std::move(hidden));
    std::erase_if(addresses, [](const std::string& address) { return address.empty(); });
    return addresses;
}

void AuthSession::forgetWalletSettings(const std::vector<std::string>& addresses) const
{
    AppStore& app = storage_->app();
    // A payment that may have gone out keeps its record: it is what stops the order being paid
    // twice once the wallet is imported again.
    P2PPayment::Store payments(
        [&app]() -> std::optional<Bytes> {
            auto json = app.json(P2PPayment::storeKey);
            return json ? std::optional<Bytes>(Bytes(json->begin(), json->end())) : std::nullopt;
        },
        [&app](const Bytes& bytes) { app.setJSON(P2PPayment::storeKey, bytes); });
    const bool paymentsKept = payments.keepUnfinished() != 0;

    const AddressMatcher named(addresses);
    app.removeWhere([&](std::string_view key, const std::optional<SecretBytes>& json) {
        if (key == P2PPayment::storeKey) return !paymentsKept;
        if (std::find(std::begin(kWalletSettings), std::end(kWalletSettings), key) != std::end(kWalletSettings))
            return true;
        if (key.substr(0, kTokenTablePrefix.size()) == kTokenTablePrefix) return true;
        return named.namedIn(key)
            || (json && named.namedIn(std::string_view(reinterpret_cast<const char*>(json->data()), json->size())));
    });
}

void AuthSession::resetWallet()
{
    if (stopHeartbeat) stopHeartbeat();
    // Read before the lists go: what else names these addresses goes too.
    const std::vector<std::string> addresses = storedAddresses();
    try {
        for (std::string_view key : {kWallets, kMnemonic, kLogin, std::string_view("activeNetwork"),
                                     std::string_view("activeNetworkByType"), std::string_view("transactions")})
            storage_->remove(key);
        storage_->app().history().remove();
        storage_->app().tables().remove();
        storage_->secure().remove(kAppPassword);
        forgetWalletSettings(addresses);
        // The copies of the old wallet's files that killed saves left, by the rule of the open.
        LeftoverCopies::removeOld(storage_->app().folder());
    } catch (const std::exception&) {
        // A part-way reset must not leave a session that reads as unlocked over a wallet whose
        // keys are gone: the state follows what is still stored.
        publishStoredState();
        throw;
    }

    {
        std::lock_guard lock(mutex_);
        failedAttempts_ = 0;
        lockoutUntil_ = 0;
    }
    storeRateLimit(true);
    {
        std::lock_guard lock(mutex_);
        activeAccount_.reset();
        storageProblem_.reset();
        ownLogin_ = false;
    }
    if (onWalletForgotten) onWalletForgotten(addresses);
    setState(State::noAccount);
}

} // namespace kovra
