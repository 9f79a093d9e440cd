/*
 * Turns loosely typed route state into the receipt's amount and hash, and supplies the failed
 * page's texts. Values pass through loose() and the JS helpers, so a missing or oddly typed one
 * falls back to a default. copy() marks a field as copied, and a timer clears the mark later, with
 * changed emitted both times.
 */
#include "Views/Withdraw/WithdrawalReceipt.hpp"

#include <cmath>

#include <QClipboard>
#include <QGuiApplication>

#include "Encoding/Graphemes.hpp"
#include "Encoding/JS.hpp"
#include "Vantri/VantriWithdraw.hpp"
#include "Vantri/VantriWithdrawCapital.hpp"

namespace kovra {

namespace {

// A route-state value as the loose JSON value it came from.
Json loose(const QVariant& value)
{
    // A missing key arrives as an invalid QVariant and, like lists and maps, takes the default
    // branch.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return Json(value.toDouble());
    case QMetaType::Bool: return Json(value.toBool());
    case QMetaType::QString: return Json(value.toString().toStdString());
    default: return Json();
    }
}

} // namespace

WithdrawalReceipt::WithdrawalReceipt(const QVariantMap& state, QString wallet, TimerSource& timers, QObject* parent)
    : QObject(parent), wallet_(std::move(wallet)), timers_(timers)
{
    if (state.contains(QStringLiteral("amount"))) {
        const Json given = loose(state.value(QStringLiteral("amount")));
        const double value = JS::number(&given);
        // An absent amount stays unset, while a present one that is not a finite number becomes 0.
        amount_ = std::isfinite(value) ? value : 0;
    }
    const Json hash = loose(state.value(QStringLiteral("tx_hash")));
    if (JS::truthy(&hash))
        hash_ = QString::fromStdString(std::string(Graphemes::trimWhitespace(JS::string(&hash))));
}

bool WithdrawalReceipt::validHash() const
{
    // A hash failing either test gets no explorer link but can still be shown and copied.
    return hash_.startsWith(QStringLiteral("0x")) && VantriWithdraw::isTxHash(hash_.toStdString());
}

QString WithdrawalReceipt::explorerLink() const
{
    if (!validHash()) return {};
    const Json bsc("bsc");
    return QString::fromStdString(VantriWithdraw::explorerURL(&bsc, hash_.toStdString()));
}

void WithdrawalReceipt::copy(const QString& field)
{
    // Any field other than "wallet" means the hash.
    const QString value = field == QStringLiteral("wallet") ? wallet_ : hash_;
    if (value.isEmpty()) return;
    QGuiApplication::clipboard()->setText(value);
    copied_ = field;
    emit changed();
    // Each copy checks its own field: a later copy of the other one is not undone.
    checks_.push_back(timers_.after(copiedFor, [this, field] {
        if (copied_ != field) return;
        copied_.clear();
        emit changed();
    }));
}

QString WithdrawalReceipt::failedTitle(const QVariantMap& state)
{
    const Json amount = loose(state.value(QStringLiteral("amount")));
    // A missing, zero or empty amount gives the fixed title; text such as "abc" passes this test
    // and is shown as an amount of 0.
    if (!JS::truthy(&amount)) return QStringLiteral("Withdrawal Failed");
    const double value = JS::number(&amount);
    return QString::fromStdString(VantriWithdraw::money(std::isfinite(value) ? value : 0, false));
}

QString WithdrawalReceipt::failedMessage(const QVariantMap& state)
{
    const Json message = loose(state.value(QStringLiteral("message")));
    if (JS::truthy(&message)) return QString::fromStdString(JS::string(&message));
    return QString::fromStdString(std::string(VantriWithdrawCapital::failedMessage));
}

} // namespace kovra
