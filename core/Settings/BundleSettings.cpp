#include "Settings/BundleSettings.hpp"
#include "Settings/BundleNetworks.hpp"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace kovra::BundleSettings {

namespace {

std::mutex mutex;
std::optional<Json> loaded;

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

const Json& ensureLoaded()
{
    std::lock_guard lock(mutex);
    if (!loaded) loaded = read(location());
    return *loaded;
}

} // namespace

std::filesystem::path location()
{
    if (const char* named = std::getenv("KOVRA_BUNDLE_SETTINGS"); named && named[0] != '\0') return named;
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "bundle.json";
    return executable.parent_path() / "bundle.json";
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
    loaded.reset();
}

} // namespace kovra::BundleSettings
