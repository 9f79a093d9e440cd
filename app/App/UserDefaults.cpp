/*
 * Keeps each value in a QSettings INI file as a string of JSON text and parses that text again on
 * every read. Both getters share one lookup, and an absent key, text that does not parse and a
 * value of the wrong kind all give none, so callers cannot tell these apart. Setters change the
 * QSettings object; sync() writes to the file at once, otherwise Qt does so later.
 */
#include "App/UserDefaults.hpp"

#include <cmath>

#include <QSettings>
#include <QStandardPaths>

#include "Encoding/Json.hpp"

namespace kovra {
namespace {

QString qKey(std::string_view key)
{
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

std::optional<Json> stored(const QSettings& settings, std::string_view key)
{
    auto value = settings.value(qKey(key));
    if (!value.isValid()) return std::nullopt;
    try {
        JsonParseOptions options;
        // Lets a bare number such as 3.5 count as a whole document, which is what setNumber()
        // writes.
        options.allowFragments = true;
        return Json::parse(value.toString().toStdString(), options);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

QString UserDefaults::standardFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/com.vantri.kovra-desktop.conf");
}

UserDefaults& UserDefaults::standard()
{
    // The path is taken once, on first use: a later change of the environment shows in
    // standardFile() but not in this object.
    static UserDefaults defaults(standardFile());
    return defaults;
}

UserDefaults::UserDefaults(const QString& file) : settings_(std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

UserDefaults::~UserDefaults() = default;

std::optional<std::vector<std::string>> UserDefaults::stringList(std::string_view key) const
{
    auto value = stored(*settings_, key);
    const JsonArray* list = value ? value->array() : nullptr;
    if (!list) return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(list->size());
    for (const auto& item : *list) {
        const std::string* text = item.string();
        // One element of another kind rejects the whole list: ["a", 1] gives none, not a shorter
        // list, while [] gives an empty list.
        if (!text) return std::nullopt;
        texts.push_back(*text);
    }
    return texts;
}

void UserDefaults::setStringList(std::string_view key, const std::vector<std::string>& values)
{
    Json list = Json::emptyArray();
    for (const auto& value : values) list.push(Json(value));
    settings_->setValue(qKey(key), QString::fromStdString(list.dump()));
}

std::optional<double> UserDefaults::number(std::string_view key) const
{
    auto value = stored(*settings_, key);
    return value ? value->number() : std::nullopt;
}

void UserDefaults::setNumber(std::string_view key, double value)
{
    // The writer refuses NaN and the infinities; such a value is not stored.
    if (!std::isfinite(value)) return;
    settings_->setValue(qKey(key), QString::fromStdString(Json(value).dump()));
}

void UserDefaults::remove(std::string_view key)
{
    settings_->remove(qKey(key));
}

void UserDefaults::sync()
{
    settings_->sync();
}

} // namespace kovra
