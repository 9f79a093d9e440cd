#pragma once
// Reading the texts of the wallet screens' loose records (tokens, networks, history records).
#include <string>
#include <string_view>

#include <QString>

#include "Encoding/Json.hpp"

namespace kovra::RecordText {

// The member when it is a text; none when it is missing or something else.
inline const std::string* member(const Json& record, std::string_view name)
{
    const Json* value = record.find(name);
    return value ? value->string() : nullptr;
}

// The member's text, "" when it is missing or no text.
inline std::string text(const Json& record, std::string_view name)
{
    const std::string* value = member(record, name);
    return value ? *value : std::string();
}

inline QString qtext(const Json& record, std::string_view name)
{
    return QString::fromStdString(text(record, name));
}

} // namespace kovra::RecordText
