#include "NewPositionShots.hpp"

#include <QVBoxLayout>

#include "App/AppModel.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "Kit/Portal/AssetPicker.hpp"
#include "Kit/Portal/ConfirmDialog.hpp"
#include "Storage/WalletStorage.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriDepositReview.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"
#include "Vantri/VantriNewPositionRules.hpp"
#include "Vantri/VantriSessionStore.hpp"
#include "Views/Portal/AppPortalHost.hpp"
#include "Views/Positions/NewPositionView.hpp"

#include "ShotSteps.hpp"

namespace kovra::shots {
namespace {

namespace NP = VantriNewPosition;

// The page in a window of its own; its model started here unless told otherwise.
struct Page {
    // The window owns the view through its layout. Members are released only after the
    // destructor's body, so stop() reaches the model before the widgets go.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    NewPositionModel* state;
    NewPositionView* view;

    explicit Page(PortalHost& host, bool start = true)
    {
        state = new NewPositionModel(host);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        NewPositionView::Options options;
        // The start is left to this constructor, which is how a page can also be kept in its
        // loading state.
        options.preloaded = true;
        options.snapshot = true;
        view = new NewPositionView(host, options, state, window.get());
        column->addWidget(view);
        // A child of the window, which deletes it. Created after the view, it lies above it, so
        // what it shows covers the page.
        new ModalHost(window.get());
        window->resize(1200, 1500);
        window->show();
        if (start) state->start();
    }
    ~Page() { state->stop(); }
};

const std::string hash = "0x6f1c2a9e4b7d3c8a0e5f19b2d4c6a8e0f3b5d7c9e1a2b4c6d8e0f2a4b6c8d0e2";

} // namespace

bool renderNewPosition(AppModel& model, const QString& folder, const LocalTools& tools)
{
    auto client = model.hub().vantri();
    // The qualifier is needed: the variable hides the function of the same name from this point
    // on, even within its own initialiser.
    const auto portalWallet = shots::portalWallet(model.hub().portal());
    if (!portalWallet) return false;
    AppPortalHost host(model.parts());
    Motion::setAnimated(false);
    bool ok = true;
    // Says that loading ended, not that it went well; the page with the failed configuration below
    // passes it too.
    auto loaded = [&](Page& page) { return tools.waitFor([&] { return !page.state->loading(); }, 15'000); };
    auto save = [&](Page& page, const char* name) {
        tools.settle(400);
        ok &= tools.save(*page.window, folder + "/portal-new-position-" + QString::fromUtf8(name) + ".png");
    };
    // Selects the first asset that passes the test, looked up again by token and network id as the
    // page itself identifies it. With no match it returns false and leaves the selection alone.
    auto pick = [](Page& page, auto test) {
        for (const NP::Asset& asset : page.state->assets())
            if (test(asset)) {
                page.state->select(NP::resolveAsset(page.state->assets(), asset.tokenId, asset.networkId));
                return true;
            }
        return false;
    };

    {
        // Never started, so it stays in its loading state for as long as the picture needs.
        Page page(host, false);
        save(page, "loading");
    }
    {
        Page page(host);
        ok &= loaded(page);
        pick(page, [](const NP::Asset& a) { return a.isStable && !a.briselOnly; });
        // The rate arrives separately from the assets. It is also handed to showEstimates below,
        // so waiting here serves both pictures.
        tools.waitFor([&] { return page.state->topApr().has_value(); }, 3000);
        save(page, "form");

        // An amount of 5 brings up the message about the allowed range; 250 then lies within it
        // for the estimate.
        page.state->editAmount(QStringLiteral("5"));
        save(page, "bound-message");

        page.state->editAmount(QStringLiteral("250"));
        // One share count is text and the other a number, so both forms the page may be given are
        // covered. The parsed object lives until the end of this call, which is as long as the
        // pointer into it is used.
        page.state->showEstimates(*Json::parse(R"({"will_bridge":true,"expected_shares":"247.82","minimum_shares":245.3,
                                                  "value_loss_usd":1.85,"gas_usd":0.004})")
                                       .object(),
                                  std::nullopt, std::nullopt, page.state->topApr(), 0);
        save(page, "bridge-estimate");

        page.state->setPickerOpen(true);
        save(page, "picker");
        // The picker exists only while it is open, hence the check. No asset matches this query,
        // which brings up its empty list.
        if (page.view->picker()) page.view->picker()->setQuery(QStringLiteral("zzz"));
        save(page, "picker-no-matches");
        page.state->setPickerOpen(false);

        // From here the progress states are set by hand. Every call passes the step, the error and
        // the flags together, so a picture doesn't rely on what the one before it left behind.
        page.state->showDeposit({}, {}, false, {}, true);
        save(page, "progress-depositing");
        page.state->showDeposit({"sign", "Sign the deposit in your wallet…", hash}, {}, false, {}, true);
        save(page, "progress-sign");
        // The sentence is taken from the rules instead of being typed here, so the picture follows
        // any change to its wording.
        page.state->showDeposit({"broadcast", "Broadcasting Ultra Safe…", hash}, {}, true,
                                QString::fromStdString(NP::Outcome::depositPending(hash).message), false, true);
        save(page, "pending");
        page.state->showDeposit({"", "Sign the deposit in your wallet…", hash},
                                QStringLiteral("The deposit transaction was rejected by the node: insufficient funds for gas."),
                                false, {});
        save(page, "error");
        page.state->showDeposit({"record", "Recording your deposit…", hash}, {}, true, {});
        save(page, "done");
        page.state->showDeposit({"broadcast", "Confirm the WBTC transfer in your wallet…", hash}, {}, true,
                                QStringLiteral("Received. Your position of $72.35 is open."), false, false, true);
        save(page, "ended-unseen");

        // The method is optional and is checked before it is compared. Assets without one are
        // passed over.
        if (pick(page, [](const NP::Asset& a) { return a.depositMethod && *a.depositMethod == "transfer"; })) {
            // Clears the ended deposit from the picture before, so the form is back when the
            // amount is entered.
            page.state->showDeposit({}, {}, false, {});
            page.state->editAmount(QStringLiteral("1500"));
            // A quote and an error both end the wait, and either one is drawn.
            tools.waitFor([&] { return page.state->collateralQuote() || page.state->collateralError(); }, 5000);
            save(page, "collateral");
        } else {
            std::fprintf(stderr, "shots --local: the seed offers no collateral asset\n");
            // An asset missing from the seed means a missing picture, so it counts as a failure.
            ok = false;
        }
    }
    {
        // Queued before the page exists, because its constructor starts the read of this
        // configuration.
        tools.control("faults", portalFault("GET", "wallet/intake-config", 500, R"({"ok":false,"error":"Internal failure"})"));
        Page page(host);
        ok &= loaded(page);
        save(page, "preview");
    }
    {
        // The review of what is signed and by which wallet, with each fee, and the fee asked about
        // right before a signature: the deposit after its approval cannot be priced until the
        // approval is mined. Then a quote of the native coin a little above the confirmed share,
        // marked.
        const std::string owner = "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266";
        const std::string usdt = "0x55d398326f99059fF775485246999027B3197955";
        const std::string router = "0x0000000000000000000000000000000000a00038";
        // 80 tokens at 18 decimals, 80 × 10^18. The same value is the amount approved, confirmed
        // and moved, so the first review has nothing to mark.
        const BigUInt eighty = *BigUInt::fromText("80000000000000000000");
        NP::ReviewStep approval;
        approval.tx.from = owner;
        approval.tx.to = usdt;
        // Real call data naming the router as spender, so the review can read the same spender and
        // amount from the transaction that the step states.
        approval.tx.data = NP::encodeCall("approve(address,uint256)", {Json(router), eighty});
        approval.party = "router";
        approval.symbol = "USDT";
        approval.confirmed = eighty;
        // Starts as a copy, so the sender, symbol and confirmed amount carry over; what differs is
        // set below. A later change to the approval step reaches this one and the coin step too.
        NP::ReviewStep deposit = approval;
        deposit.tx.to = router;
        // A four-byte selector followed by 192 hex digits, which is three 32-byte arguments.
        deposit.tx.data = "0x8340f549" + std::string(192, '0');
        deposit.party.clear();
        deposit.action = "Deposit into Ultra Safe";
        deposit.target = "router";
        deposit.moves = eighty;
        NP::ReviewStep coin = deposit;
        coin.action = "Deposit into Brisel";
        coin.tx.value = Json("0x3c6568f12e8000"); // 0.017 BNB
        // A native coin travels in the transaction's value rather than as a token amount, so the
        // token amount is removed and the value is declared as what moves.
        coin.moves.reset();
        coin.movesValue = true;
        // The value is 17000000000000000 wei against 16666666666666666 confirmed, about 2% more,
        // which is what gets this step marked.
        coin.confirmed = *BigUInt::fromText("16666666666666666");
        // Gas and price per gas in wei: 96,070 × 2 gwei is 0.00019214 BNB, and the deposit's
        // 171,466 × 1.75 gwei is about 0.00030007 BNB.
        const NP::NetworkFee approvalFee{UIntBytes(96'070), UIntBytes(2'000'000'000)};
        const NP::NetworkFee depositFee{UIntBytes(171'466), UIntBytes(1'750'000'000)};
        // Fees stand in the same order as the steps. The empty second fee is the deposit that
        // can't be priced yet; the next entry asks about that same deposit once its fee is known.
        const std::pair<const char*, NP::DepositReview> questions[] = {
            {"review", NP::reviewOf(56, {approval, deposit}, {approvalFee, std::nullopt})},
            {"fee", NP::feeReview(56, deposit, depositFee)},
            {"review-marked", NP::reviewOf(56, {coin}, {depositFee})},
        };
        for (const auto& [name, asked] : questions) {
            // As the run asks it: with the wallet that signs.
            NP::DepositReview review = asked;
            review.wallet = owner;
            // Shown without blocking, so the loop carries on to the picture, and destroyed at the
            // end of each round before the next dialog opens.
            ConfirmDialog dialog(review);
            dialog.show();
            tools.settle(200);
            ok &= tools.save(dialog, folder + "/portal-new-position-" + QString::fromUtf8(name) + ".png");
        }
    }
    {
        // Loaded, but nothing to offer: the page's empty state.
        Page page(host);
        ok &= loaded(page);
        // Taking the selection away after a normal load gives the empty state without needing a
        // seed that has no assets.
        page.state->select(std::nullopt);
        save(page, "no-asset");
    }
    {
        // Saved sessions that cannot be read: the page says so instead of offering anything.
        const std::shared_ptr<WalletStorage>& storage = model.hub().storage();
        // The raw bytes are kept, not a parsed form, so what goes back is exactly what was there.
        const std::optional<SecretBytes> kept = storage->app().json(AppStoreVantriSessions::key);
        // A lone brace is incomplete JSON, so the record exists but can't be parsed, which differs
        // from having no sessions.
        storage->app().setJSON(AppStoreVantriSessions::key, asBytes("{"));
        {
            // The inner scope ends this page and stops its model before the sessions are written
            // back, so it can't read or replace them during the change.
            Page page(host);
            ok &= loaded(page);
            save(page, "unreadable");
        }
        if (kept) storage->app().setJSON(AppStoreVantriSessions::key, BytesView(kept->data(), kept->size()));
    }
    return ok;
}

} // namespace kovra::shots
