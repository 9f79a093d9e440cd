/*
 * Loads the active positions for the current account and turns them into card texts. load() resets
 * the state, reads on the pool and ends in either the list or an error, with changed() emitted at
 * the start and at the end. Cards are computed from the stored positions on request, in the same
 * order, so a card's index is also its position's index in open().
 */
#include "Views/Positions/PositionsActiveModel.hpp"

#include "Vantri/VantriPositionsLoad.hpp"
#include "Vantri/VantriService.hpp"
#include "Vantri/VantriTexts.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Views/Positions/PositionTexts.hpp"

namespace kovra {

PositionsActiveModel::PositionsActiveModel(PortalHost& host, const Clock& clock, QObject* parent)
    : QObject(parent), host_(host), clock_(clock), task_(this)
{
    connect(&host_, &PortalHost::publicKeyChanged, this, &PositionsActiveModel::load);
}

void PositionsActiveModel::load()
{
    // The old list goes, and changed() is emitted, before the read starts, so another account's
    // positions are not shown meanwhile.
    loading_ = true;
    error_.clear();
    positions_.clear();
    emit changed();
    auto service = host_.vantriService();
    task_.run(
        QString::fromStdString(host_.publicKey().value_or("")),
        [service, portalWallet = host_.portalWallet()] {
            // Runs on the pool, so it works on its own copies of the service and portalWallet and
            // does not touch the model.
            return VantriPositionsLoad::vantriPositions(service.get(), portalWallet(), "active").mapped;
        },
        [this](std::vector<VantriData::Position> positions) {
            positions_ = std::move(positions);
            loading_ = false;
            emit changed();
        },
        [this](std::exception_ptr) {
            // Whatever was thrown, the user reads one fixed text.
            error_ = QString::fromLatin1(PositionTexts::loadFailed);
            loading_ = false;
            emit changed();
        });
}

PositionsActiveModel::Card PositionsActiveModel::card(const VantriData::Position& p, Clock::WallTime now)
{
    Card out;
    out.title = PositionTexts::strategyTitle(p.strategyName);
    out.age = QString::fromStdString(VantriData::timeAgo(p.createdAt, now));
    out.value = QString::fromStdString(VantriData::usd(p.currentValueUsd));
    out.pnl = PositionTexts::signedPercent(p.pnlPercent);
    out.pnlPositive = PositionTexts::positive(p.pnlPercent);
    return out;
}

std::vector<PositionsActiveModel::Card> PositionsActiveModel::cards() const
{
    std::vector<Card> out;
    // Read once, so the ages of all cards count from the same moment.
    const auto now = clock_.now();
    for (const auto& position : positions_) out.push_back(card(position, now));
    return out;
}

void PositionsActiveModel::open(std::size_t index)
{
    // An index past the end is ignored, as is a tap while the wallet is not unlocked.
    if (index >= positions_.size() || host_.state() != AuthSession::State::unlocked) return;
    host_.go(PositionTexts::positionRoute(positions_[index].id));
}

void PositionsActiveModel::back() { host_.back(); }

} // namespace kovra
