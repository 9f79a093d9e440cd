/*
 * Draws the processing screen as one panel that is replaced when the model changes. The
 * constructor settles once whether there is a swap at all; if so it connects render() and then
 * calls the model's shown(), which starts or finds the run and triggers the first drawing. While a
 * run advances without failing, render() only moves the step list; a failure, a submission or a
 * new poll state builds a fresh panel from the model's current texts. The buttons call the model,
 * which does the navigation.
 */
#include "Views/Swap/SwapProcessingView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/CopyMenu.hpp"
#include "Kit/Fields.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Spinner.hpp"
#include "Kit/Theme.hpp"
#include "Views/Swap/SwapStepsList.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

namespace {

// The values are passed by position, so their order must follow the card's own: amount, symbol,
// token, network.
SwapSummaryCard::Side side(const SwapProcessingModel::Side& value)
{
    return {value.amount, value.symbol, value.token, value.network};
}

} // namespace

SwapProcessingView::SwapProcessingView(SwapProcessingModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    model_->setParent(this);
    const bool empty = model_->page() == SwapProcessingModel::Page::empty;
    auto* page = ContentPage::fill(this, empty ? 920 : 560);
    content_ = page->content();
    // With nothing to show, the card is final: the model's signal is not connected and shown() is
    // not called, so render() never runs for this page.
    if (empty) {
        content_->addWidget(new EmptyCard(std::nullopt, QStringLiteral("No swap in progress"),
                                          QStringLiteral("Return to the swap screen to start a new swap."), page->column()));
        content_->addStretch(1);
        return;
    }
    // The stretch is the layout's lasting item; each panel is inserted above it.
    content_->addStretch(1);
    // Connected before shown(), because that call emits changed() synchronously and so draws the
    // first panel.
    connect(model_, &SwapProcessingModel::changed, this, &SwapProcessingView::render);
    model_->shown();
    // Draws here only if shown() has not already led to a panel, which avoids building it twice.
    if (!panel_) render();
}

void SwapProcessingView::render()
{
    // Only the step moved: the list follows without drawing the page again.
    const bool running = model_->page() == SwapProcessingModel::Page::running;
    // The short path needs a live list on a running page. On failure it is skipped, as the title,
    // the mark and the "Go Back" button all need a new panel.
    if (panel_ && steps_ && running && !model_->failed()) {
        steps_->setStep(model_->step());
        return;
    }
    if (panel_) {
        // Its button may be the one being clicked: it leaves the page now and goes once the click is over.
        panel_->hide();
        // Detaching takes the old panel out of the layout at once, so the new one does not share
        // the page with it until the deferred deletion.
        panel_->setParent(nullptr);
        panel_->deleteLater();
    }
    auto* panel = new Panel(26, 14, content_->parentWidget());
    panel_ = panel;
    QVBoxLayout* stack = panel->stack();

    auto* header = new QVBoxLayout();
    header->setSpacing(Theme::ipx(10));
    if (model_->failed()) {
        header->addWidget(makeLabel(QStringLiteral("x"), Theme::font(30, Theme::Weight::bold), Theme::red(), panel), 0,
                          Qt::AlignHCenter);
    } else {
        // Shown for anything that has not failed, including a submitted swap that is still
        // pending.
        header->addWidget(new Spinner(Theme::orange(), 32, Spinner::Look::Activity, panel), 0, Qt::AlignHCenter);
    }
    auto* title = makeLabel(model_->title(), Theme::font(24, Theme::Weight::bold), Theme::textPrimary(), panel);
    title->setObjectName(QStringLiteral("processingTitle"));
    header->addWidget(title, 0, Qt::AlignHCenter);
    // The line exists only for a run that failed at a known step; an empty string adds no label,
    // so no gap is left in the header.
    if (const QString where = model_->failedStepLine(); !where.isEmpty()) {
        auto* line = makeLabel(where, Theme::font(13, Theme::Weight::semibold), Theme::red(), panel);
        line->setObjectName(QStringLiteral("failedStep"));
        line->setWordWrap(true);
        line->setAlignment(Qt::AlignCenter);
        header->addWidget(line);
    }
    if (const QString message = model_->message(); !message.isEmpty()) {
        auto* note = makeLabel(message, Theme::font(13), Theme::textSecondary(), panel);
        note->setObjectName(QStringLiteral("processingMessage"));
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignCenter);
        header->addWidget(note);
    }
    stack->addLayout(header);
    stack->addWidget(new SwapSummaryCard(side(model_->fromSide()), side(model_->toSide()), panel));

    if (running) {
        // The failed step is handed over at construction, since the short path above updates only
        // the current step. The list is owned by the panel and goes with it.
        steps_ = new SwapStepsList(model_->step(), model_->nativeSource(), model_->failedStep(), panel);
        stack->addWidget(steps_);
        // Offered only for a run that failed before submitting. A submitted swap that failed gets
        // the buttons of the other branch, with its hash still on show.
        if (model_->failed()) {
            auto* back = new Button(QStringLiteral("Go Back"), Button::Kind::secondary, panel);
            connect(back, &QAbstractButton::clicked, model_, &SwapProcessingModel::goBack);
            stack->addWidget(back);
        }
    } else {
        // The previous list is deleted along with its panel, so the pointer must not outlive it.
        steps_ = nullptr;
        for (const auto& row : model_->rows()) {
            // Hashes and ids in the address face, shortened, with the whole value in the copy menu.
            const bool status = row.label.endsWith(QStringLiteral("Status"));
            const QString shown = QString::fromStdString(WalletTokens::truncate(row.value.toStdString(), 12, 10));
            // A status is a word to read and is shown whole. The other rows display the short form
            // but pass the full value along for copying.
            stack->addWidget(status ? new DetailRow(row.label, row.value, panel)
                                    : CopyMenu::detailRow(row.label, shown, CopyMenu::Kind::hash, row.value, QString(), panel));
        }
        auto* buttons = new QHBoxLayout();
        // Without a link the button is left out, and "Back to Wallet" stands alone in the row.
        if (!model_->explorerLink().isEmpty()) {
            auto* explorer = new Button(QStringLiteral("Explorer"), Button::Kind::secondary, panel);
            explorer->setSymbol(QStringLiteral("arrow.up.right.square"));
            connect(explorer, &QAbstractButton::clicked, model_, &SwapProcessingModel::openExplorer);
            buttons->addWidget(explorer);
        }
        auto* wallet = new Button(QStringLiteral("Back to Wallet"), Button::Kind::primary, panel);
        connect(wallet, &QAbstractButton::clicked, model_, &SwapProcessingModel::backToWallet);
        buttons->addWidget(wallet);
        stack->addLayout(buttons);
    }
    // Index 0 puts the panel above the stretch added in the constructor, in the place of the one
    // just removed.
    content_->insertWidget(0, panel);
}

} // namespace kovra
