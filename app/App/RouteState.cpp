/*
 * Puts a JSON record into a route state value and reads it back. A value stored as Json comes out
 * directly, while a plain map is turned into JSON text and parsed.
 */
#include "App/RouteState.hpp"

#include <QJsonDocument>

namespace kovra::RouteState {

QVariant record(const Json& value)
{
    return QVariant::fromValue(value);
}

std::optional<Json> record(const QVariantMap& state, const QString& key)
{
    auto found = state.find(key);
    if (found == state.end()) return std::nullopt;
    // The exact type is required as well, since convertibility alone could also admit a value of
    // another type.
    if (found->canConvert<Json>() && found->metaType() == QMetaType::fromType<Json>()) {
        Json value = found->value<Json>();
        if (value.isObject()) return value;
        return std::nullopt;
    }
    if (found->metaType() != QMetaType::fromType<QVariantMap>()) return std::nullopt;
    const QByteArray text = QJsonDocument::fromVariant(*found).toJson(QJsonDocument::Compact);
    try {
        Json value = Json::parse(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        if (value.isObject()) return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

} // namespace kovra::RouteState
