/*
 * Turns an encrypted envelope into a JSON object. The decrypt function splits the bytes, derives
 * the key and passes the opened plaintext to payloadObject, which can also be called alone.
 * Intermediate text is zeroed on the way, by wipe and wipeValue calling each other down the nested
 * values.
 */
#include "WalletImport/SyncEnvelope.hpp"

#include <string_view>

#include "Crypto/Primitives.hpp"
#include "Encoding/Gzip.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/JSONValues.hpp"

namespace kovra::SyncEnvelope {

namespace {

constexpr std::size_t saltSize = 16;
constexpr std::size_t nonceSize = 12;
constexpr std::size_t tagSize = 16;
constexpr std::size_t headerSize = 1 + saltSize + nonceSize;

void wipeText(std::string& text)
{
    // Runs before clear() and over the capacity, so bytes left behind by a longer earlier text go
    // too.
    OPENSSL_cleanse(text.data(), text.capacity());
    text.clear();
}

void wipeValue(Json& value)
{
    if (std::string* text = const_cast<std::string*>(value.string())) wipeText(*text);
    else if (JsonArray* array = value.array()) {
        for (Json& element : *array) wipeValue(element);
        array->clear();
    } else if (JsonObject* object = value.object()) {
        wipe(*object);
    }
    value = Json();
}

// How a stored "v" reads in a sentence: a Boolean as 1 or 0, anything else as String() would.
std::string versionText(const Json* version)
{
    if (!version) return "undefined";
    if (auto flag = version->boolean()) return *flag ? "1" : "0";
    return JS::string(version);
}

} // namespace

SyncError SyncError::unsupportedVersion(int version)
{
    return {Kind::unsupportedVersion, version, {}, "Unsupported sync envelope version: " + std::to_string(version)};
}

SyncError SyncError::unsupportedPayload(std::string description)
{
    // Built before description is moved from on the next line.
    std::string text = "Unsupported payload version: " + description;
    return {Kind::unsupportedPayload, 0, std::move(description), text};
}

SyncError SyncError::tooShort() { return {Kind::tooShort, 0, {}, "The sync envelope is too short."}; }

JsonObject decrypt(BytesView envelope, const SecretString& password)
{
    // Keeps the 29-byte header slices in range. With version 1, 34 to 45 bytes pass here but fail
    // the later check, which needs a tag and one ciphertext byte: 46 in all.
    if (envelope.size() < 34) throw SyncError::tooShort();
    if (envelope[0] != 1) throw SyncError::unsupportedVersion(envelope[0]);
    BytesView salt = envelope.subspan(1, saltSize);
    BytesView nonce = envelope.subspan(1 + saltSize, nonceSize);
    BytesView rest = envelope.subspan(headerSize);
    if (rest.size() < tagSize + 1) throw SyncError::tooShort();

    SecretBytes key = Primitives::pbkdf2(password.bytes(), salt, rounds, 32, Primitives::prfHmacSHA256);
    SecretBytes plaintext =
        Primitives::aesGCMOpen(rest.first(rest.size() - tagSize), rest.last(tagSize), key, nonce);
    return payloadObject(plaintext);
}

JsonObject payloadObject(BytesView plaintext)
{
    Bytes inflated = Gzip::decompress(plaintext);
    Json json;
    try {
        json = Json::parse(std::string_view(reinterpret_cast<const char*>(inflated.data()), inflated.size()));
    } catch (...) {
        OPENSSL_cleanse(inflated.data(), inflated.size());
        throw;
    }
    OPENSSL_cleanse(inflated.data(), inflated.size());

    JsonObject object;
    // Other top-level JSON, such as an array, leaves the object empty and is reported as version
    // "undefined".
    if (JsonObject* top = json.object()) object = std::move(*top);
    wipeValue(json);

    const Json* version = object.find("v");
    // A Boolean true is refused although versionText shows it as "1"; 1 and 1.0 both pass.
    if (version && !JSONValues::isBool(version) && version->number() == 1.0) return object;
    // Taken before the wipe, since version points into object.
    std::string description = versionText(version);
    wipe(object);
    throw SyncError::unsupportedPayload(std::move(description));
}

void wipe(JsonObject& object)
{
    // Keys are blanked in place through the const view, so the object is unusable until it is
    // replaced below.
    for (const JsonMember& member : object.members()) {
        auto& mutableMember = const_cast<JsonMember&>(member);
        wipeText(mutableMember.key);
        wipeValue(mutableMember.value);
    }
    object = JsonObject();
}

} // namespace kovra::SyncEnvelope
