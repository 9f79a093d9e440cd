#include "Kit/TokenRow.hpp"

#include <charconv>
#include <cmath>

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/RemoteIcon.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

namespace {

TokenRow::TokenIconRule& tokenRule()
{
    static TokenRow::TokenIconRule rule = [](const Json& token, const std::optional<QString>&) -> std::optional<QString> {
        auto* icon = token.find("icon");
        if (icon && icon->string() && !icon->string()->empty()) return QString::fromStdString(*icon->string());
        return std::nullopt;
    };
    return rule;
}

TokenRow::ChainIconRule& chainRule()
{
    static TokenRow::ChainIconRule rule = [](const QString&) -> std::optional<QString> { return std::nullopt; };
    return rule;
}

QString textOf(const Json& token, const char* key)
{
    auto* value = token.find(key);
    return value && value->string() ? QString::fromStdString(*value->string()) : QString();
}

double number(const Json& token, const char* key)
{
    auto* value = token.find(key);
    if (!value) return 0;
    return value->number().value_or(0);
}

// The value rounded half away from zero at its 17-significant-digit decimal form, so halves are
// judged on the stored binary value and every locale writes the same text.
QString fixed(double value, int places)
{
    if (std::isnan(value)) value = 0;
    if (std::isinf(value)) return QString::number(value);
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 16);
    if (error != std::errc()) return QString::number(value);
    std::string text(buffer, end);
    bool negative = text[0] == '-';
    if (negative) text.erase(0, 1);
    auto e = text.find('e');
    int exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
    int point = exponent + 1; // digits before the decimal point
    std::string whole, fraction;
    if (point <= 0) {
        whole = "0";
        fraction = std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (point >= static_cast<int>(digits.size())) {
        whole = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        whole = digits.substr(0, static_cast<std::size_t>(point));
        fraction = digits.substr(static_cast<std::size_t>(point));
    }
    fraction.resize(static_cast<std::size_t>(places) + 1, '0');
    bool up = fraction.back() >= '5';
    fraction.pop_back();
    std::string all = whole + fraction;
    if (up) {
        auto i = all.size();
        while (i > 0 && all[i - 1] == '9') all[--i] = '0';
        if (i == 0) all.insert(all.begin(), '1');
        else ++all[i - 1];
    }
    std::string intPart = all.substr(0, all.size() - static_cast<std::size_t>(places));
    auto firstDigit = intPart.find_first_not_of('0');
    intPart = firstDigit == std::string::npos ? "0" : intPart.substr(firstDigit);
    std::string result = intPart;
    if (places > 0) result += "." + all.substr(all.size() - static_cast<std::size_t>(places));
    bool zero = result.find_first_not_of("0.") == std::string::npos;
    return QString::fromStdString((negative && !zero ? "-" : "") + result);
}

QString grouped(double value, int minimumFraction, int maximumFraction)
{
    QLocale locale;
    QString text = locale.toString(value, 'f', maximumFraction);
    auto point = locale.decimalPoint();
    int dot = text.lastIndexOf(point);
    if (dot >= 0) {
        int keep = text.size();
        while (keep > dot + 1 + minimumFraction && text[keep - 1] == QLatin1Char('0')) --keep;
        if (keep == dot + 1) keep = dot;
        text.truncate(keep);
    }
    return text;
}

} // namespace

void TokenRow::setIconRules(TokenIconRule token, ChainIconRule chain)
{
    tokenRule() = std::move(token);
    chainRule() = std::move(chain);
}

QString TokenRow::usdText(double value)
{
    if (value == 0) return QStringLiteral("$0.00");
    if (value < 0.01) return QStringLiteral("<$0.01");
    return QStringLiteral("$") + grouped(value, 2, 2);
}

QString TokenRow::balanceText(double value)
{
    if (value == 0) return QStringLiteral("0");
    if (value < 0.0001) return QStringLiteral("<0.0001");
    if (value < 1000) return fixed(value, 4);
    return grouped(value, 0, 2);
}

TokenRow::Texts TokenRow::texts(const Json& token)
{
    Texts result;
    QString symbol = textOf(token, "symbol");
    QString name = textOf(token, "name");
    QString network = textOf(token, "networkSymbol");
    if (!network.isEmpty()) result.networkSymbol = network;
    result.title = name.isEmpty() ? symbol : name;
    result.subtitle = network.isEmpty() ? symbol : network + QStringLiteral(" \u00B7 ") + symbol;
    double balance = number(token, "balance");
    result.usd = usdText(balance * number(token, "usdRate"));
    result.balance = balanceText(balance);
    result.letter = symbol.isEmpty() ? QString() : symbol.left(symbol.at(0).isHighSurrogate() ? 2 : 1);
    return result;
}

TokenRow::TokenRow(const Json& token, std::function<void()> onPress, QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto values = texts(token);
    setAccessibleName(values.title);

    auto* row = new QHBoxLayout(this);
    int p = Theme::ipx(14);
    row->setContentsMargins(p, p, p, p);
    row->setSpacing(Theme::ipx(12));

    auto* iconStack = new QWidget(this);
    iconStack->setFixedSize(Theme::ipx(36), Theme::ipx(36));
    iconStack->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon_ = new RemoteIcon(36, iconStack);
    icon_->setFallback(RemoteIcon::letter(values.letter, 15, Theme::scaled(Theme::orange(), 0.18)));
    icon_->setSource(tokenRule()(token, values.networkSymbol));
    if (values.networkSymbol) {
        if (auto chain = chainRule()(*values.networkSymbol)) {
            badge_ = new RemoteIcon(15, iconStack);
            badge_->move(iconStack->width() - badge_->width(), iconStack->height() - badge_->height());
            badge_->setSource(chain);
            // A ring in the background colour parts the badge from the token icon.
            badge_->setRing(Theme::background(), 2);
        }
    }
    row->addWidget(iconStack);

    auto* names = new QVBoxLayout;
    names->setSpacing(Theme::ipx(2));
    names->addWidget(makeLabel(values.title, Theme::font(14, Theme::Weight::semibold), Theme::textPrimary(), this));
    names->addWidget(makeLabel(values.subtitle, Theme::font(12), Theme::textSecondary(), this));
    row->addLayout(names);
    row->addStretch(1);

    auto* amounts = new QVBoxLayout;
    amounts->setSpacing(Theme::ipx(2));
    auto* usd = makeLabel(values.usd, Theme::font(14, Theme::Weight::semibold), Theme::textPrimary(), this);
    usd->setObjectName(QStringLiteral("usd"));
    auto* balance = makeLabel(values.balance, Theme::font(12), Theme::textSecondary(), this);
    balance->setObjectName(QStringLiteral("balance"));
    amounts->addWidget(usd, 0, Qt::AlignRight);
    amounts->addWidget(balance, 0, Qt::AlignRight);
    row->addLayout(amounts);

    if (onPress) connect(this, &QAbstractButton::clicked, this, [onPress] { onPress(); });
}

QSize TokenRow::sizeHint() const
{
    return layout()->sizeHint();
}

void TokenRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint::glass(painter, rect(), Theme::px(14), false);
    if (underMouse() || isDown()) Paint::fillStroke(painter, Paint::rounded(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(14)), Theme::white(isDown() ? 0.04 : 0.02), Qt::transparent);
}

} // namespace kovra
