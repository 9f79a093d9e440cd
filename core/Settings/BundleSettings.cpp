#include "Settings/BundleSettings.hpp"
#include "Settings/BundleFile.hpp"
#include "Settings/BundleNetworks.hpp"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace kovra::BundleSettings {

namespace {

std::mutex mutex;
// all() hands out references, and a reader on another thread may still hold or walk one when the
// settings are read again (only tests do that, a few times per program): every value read stays,
// never destroyed, as threads still running while the process exits may look at it.
std::vector<std::unique_ptr<const Json>>& kept()
{
    static auto* values = new std::vector<std::unique_ptr<const Json>>();
    return *values;
}
const Json* loaded = nullptr;
std::optional<std::filesystem::path> chosen;

Json read(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return Json::emptyObject();
    std::ostringstream text;
    text << in.rdbuf();
    try {
        Json value = Json::parse(text.str());
        if (value.isObject()) return value;
    } catch (const JsonError&) {
    }
    return Json::emptyObject();
}

std::filesystem::path locationLocked()
{
    if (chosen) return *chosen;
    if (const char* named = std::getenv("KOVRA_BUNDLE_SETTINGS"); named && named[0] != '\0') return named;
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "bundle.json";
    return executable.parent_path() / "bundle.json";
}

const Json& ensureLoaded()
{
    std::lock_guard lock(mutex);
    if (!loaded) {
        kept().push_back(std::make_unique<const Json>(read(locationLocked())));
        loaded = kept().back().get();
    }
    return *loaded;
}

} // namespace

std::filesystem::path location()
{
    std::lock_guard lock(mutex);
    return locationLocked();
}

const Json& all()
{
    return ensureLoaded();
}

std::optional<std::string> string(std::string_view key)
{
    const Json* value = ensureLoaded().find(key);
    if (!value || !value->string()) return std::nullopt;
    return *value->string();
}

namespace {

// One text member of each EVM network's "Mainnet" entry, by chain id.
std::map<int64_t, std::string> evmMainnet(std::string_view field)
{
    std::map<int64_t, std::string> out;
    const Json* networks = ensureLoaded().find("networks");
    const Json* evm = networks ? networks->find("EVM") : nullptr;
    if (!evm || !evm->object()) return out;
    for (const JsonMember& member : *evm->object()) {
        const std::string& key = member.key;
        const Json& network = member.value;
        int64_t id = 0;
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id);
        const Json* mainnet = network.find("Mainnet");
        const Json* rpc = mainnet ? mainnet->find(field) : nullptr;
        if (error != std::errc() || end != key.data() + key.size() || id <= 0 || !rpc || !rpc->string() ||
            rpc->string()->empty())
            continue;
        out[id] = *rpc->string();
    }
    return out;
}

} // namespace

std::map<int64_t, std::string> evmRpcs()
{
    return evmMainnet("rpc");
}

std::map<int64_t, std::string> evmExplorers()
{
    return evmMainnet("explorer");
}

void reload()
{
    std::lock_guard lock(mutex);
    loaded = nullptr;
}

void useFile(std::optional<std::filesystem::path> file)
{
    std::lock_guard lock(mutex);
    chosen = std::move(file);
    loaded = nullptr;
}

std::optional<std::filesystem::path> usedFile()
{
    std::lock_guard lock(mutex);
    return chosen;
}

} // namespace kovra::BundleSettings
