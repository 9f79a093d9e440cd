#pragma once
// The loose records one screen hands to the next in the route state ("token" for the send form,
// "tx" for the transaction details): kept as the record itself, so the next screen reads exactly
// what the first one had.
#include <optional>

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "Encoding/Json.hpp"

Q_DECLARE_METATYPE(kovra::Json)

namespace kovra::RouteState {

QVariant record(const Json& value);

// The record under the key when it is one (a JSON object, or a map of plain values as a deep link
// or a test may give); none for anything else.
std::optional<Json> record(const QVariantMap& state, const QString& key);

} // namespace kovra::RouteState
