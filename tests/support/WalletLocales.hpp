#pragma once
// The wallet texts' locales for one scope: the grouping locale of money texts, and the date locale
// with the time zone of every date text (DateText). Each restores what was there.
#include <string>

#include "Encoding/DateText.hpp"
#include "Encoding/JS.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::test {

class GroupingLocale {
public:
    explicit GroupingLocale(std::string id) : old_(WalletTokens::locale()) { WalletTokens::setLocale(std::move(id)); }
    ~GroupingLocale() { WalletTokens::setLocale(old_); }
    GroupingLocale(const GroupingLocale&) = delete;
    GroupingLocale& operator=(const GroupingLocale&) = delete;

private:
    std::string old_;
};

class DateSettings {
public:
    DateSettings(std::string locale, const std::string& zone) : locale_(DateText::locale()), zone_(JS::timeZone())
    {
        DateText::setLocale(std::move(locale));
        JS::setTimeZone(zone);
    }
    ~DateSettings()
    {
        DateText::setLocale(locale_);
        JS::setTimeZone(zone_);
    }
    DateSettings(const DateSettings&) = delete;
    DateSettings& operator=(const DateSettings&) = delete;

private:
    std::string locale_;
    std::string zone_;
};

} // namespace kovra::test
