/*
 * Draws the confirmation page by discarding the whole panel and building a new one from the model
 * each time the model emits changed. The constructor takes ownership of the model, sets up the
 * page frame and, without an execution, stops at a notice card. Otherwise render() reads the
 * model's getters from top to bottom, and the buttons call straight into the model, whose changed
 * signal leads back to render(). The panel's widgets therefore hold no state of their own that
 * must survive a change.
 */
#include "Views/Swap/SwapConfirmView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/DataRow.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/SwapTokenIcon.hpp"
#include "Kit/Theme.hpp"
#include "Views/Swap/SwapStepsList.hpp"

namespace kovra {

namespace {

// The row belongs to parent and goes with it. An empty usd leaves out the dollar label, so an
// amount with no known value shows no zero.
QWidget* sideRow(const SwapSelection& side, const QString& amount, const QString& usd, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SwapTokenIcon(side.token, side.network, 32, row));
    auto* texts = new QVBoxLayout();
    texts->addWidget(makeLabel(amount, Theme::font(15, Theme::Weight::bold), Theme::textPrimary(), row));
    texts->addWidget(makeLabel(QString::fromStdString(side.network.name), Theme::font(12), Theme::textSecondary(), row));
    layout->addLayout(texts);
    layout->addStretch(1);
    if (!usd.isEmpty()) layout->addWidget(makeLabel(usd, Theme::font(13), Theme::textSecondary(), row));
    return row;
}

} // namespace

SwapConfirmView::SwapConfirmView(SwapConfirmModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    // From here the view owns the model and deletes it with itself, so the caller must hand over a
    // heap object and not delete it.
    model_->setParent(this);
    // The model sets or leaves out its execution only in its constructor, so testing it once here
    // is enough.
    const bool missing = !model_->execution();
    auto* page = ContentPage::fill(this, missing ? 920 : 560);
    content_ = page->content();
    if (missing) {
        content_->addWidget(new EmptyCard(std::nullopt, QStringLiteral("Missing swap quote"),
                                          QStringLiteral("Return to the swap screen to fetch a quote before confirming."),
                                          page->column()));
        content_->addStretch(1);
        return;
    }
    connect(page->addTitle(std::nullopt, QStringLiteral("Confirm Swap")), &PageTitle::back, model_, &SwapConfirmModel::back);
    content_->addStretch(1);
    // Connected before the first draw because a model that found an earlier run has queued a
    // follow(), whose changed signal arrives once the event loop runs.
    connect(model_, &SwapConfirmModel::changed, this, &SwapConfirmView::render);
    render();
}

void SwapConfirmView::render()
{
    if (panel_) {
        // Its button may be the one being clicked: it leaves the page now and goes once the click is over.
        panel_->hide();
        // Losing its parent also takes the old panel out of the page's layout, which keeps index 1
        // free for the new one.
        panel_->setParent(nullptr);
        panel_->deleteLater();
    }
    // The dereference holds because the constructor returns before its connect and its render()
    // call when there is no execution.
    const SwapHandoff& e = *model_->execution();
    auto* panel = new Panel(20, 14, content_->parentWidget());
    panel_ = panel;
    QVBoxLayout* stack = panel->stack();
    stack->addWidget(sideRow(e.source, model_->sourceAmount(), model_->sourceUsd(), panel));
    stack->addWidget(makeLabel(QStringLiteral("↓"), Theme::font(14), Theme::textSecondary(), panel), 0, Qt::AlignHCenter);
    stack->addWidget(sideRow(e.dest, model_->destAmount(), model_->destUsd(), panel));
    for (const auto& row : model_->feeRows())
        stack->addWidget(new DataRow(QString::fromStdString(row.label), QString::fromStdString(row.value), panel));
    if (const QString time = model_->estTime(); !time.isEmpty())
        stack->addWidget(new DataRow(QStringLiteral("Est. Time"), time, panel));
    // There are no rows until the review has arrived, so a first check in progress adds nothing
    // here.
    for (const auto& row : model_->reviewRows()) {
        auto* line = new DataRow(QString::fromStdString(row.label), QString::fromStdString(row.value), panel);
        line->setObjectName(QStringLiteral("review"));
        QLabel* value = line->valueLabel();
        // QLabel guesses by default whether a text is rich; plain text makes a value that contains
        // markup appear character for character.
        value->setTextFormat(Qt::PlainText);
        value->setWordWrap(true);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (row.address) {
            value->setFont(Theme::addressFont(12, Theme::Weight::semibold));
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
        stack->addWidget(line);
    }
    if (model_->callUnread()) {
        // The length is passed along because a string_view does not promise a terminating null.
        auto* warning = makeLabel(QString::fromUtf8(SwapConfirmModel::unreadWarning.data(),
                                                    static_cast<qsizetype>(SwapConfirmModel::unreadWarning.size())),
                                  Theme::font(12, Theme::Weight::semibold), Theme::red(), panel);
        warning->setObjectName(QStringLiteral("unreadWarning"));
        warning->setWordWrap(true);
        stack->addWidget(warning);
        // Accepting emits changed, and the redraw drops this button while the warning stays. Once
        // the swap has left idle the choice can no longer be made.
        if (!model_->unreadAccepted() && model_->step() == SwapStep::idle) {
            auto* accept = new Button(QStringLiteral("I Accept an Unread Transaction"), Button::Kind::secondary, panel);
            accept->setObjectName(QStringLiteral("acceptUnread"));
            connect(accept, &QAbstractButton::clicked, model_, &SwapConfirmModel::acceptUnread);
            stack->addWidget(accept);
        }
    }
    if (model_->step() != SwapStep::idle)
        stack->addWidget(new SwapStepsList(model_->step(), e.source.token.isNative, model_->failedStep(), panel));
    // A failure without a run, such as a missing wallet address, has no failed step, so only the
    // error sentence below appears.
    if (const QString where = model_->failedStepLine(); !where.isEmpty()) {
        auto* line = makeLabel(where, Theme::font(12, Theme::Weight::semibold), Theme::red(), panel);
        line->setObjectName(QStringLiteral("failedStep"));
        line->setWordWrap(true);
        stack->addWidget(line);
    }
    // An error can also stand while the step is idle: a failed review leaves it there, with the
    // Cancel and Try Again buttons beneath.
    if (!model_->error().isEmpty()) {
        auto* error = makeLabel(model_->error(), Theme::font(12), Theme::red(), panel);
        error->setObjectName(QStringLiteral("confirmError"));
        error->setWordWrap(true);
        stack->addWidget(error);
    }
    // Failure is tested first, so a run that was handed over and then failed offers Go Back and
    // not View Swap.
    if (model_->step() == SwapStep::error) {
        // Cleared so that confirmButton() returns null here rather than the button of the
        // discarded panel, which lives until its deferred deletion.
        confirm_ = nullptr;
        auto* back = new Button(QStringLiteral("Go Back"), Button::Kind::secondary, panel);
        connect(back, &QAbstractButton::clicked, model_, &SwapConfirmModel::back);
        stack->addWidget(back);
    } else if (model_->canView()) {
        confirm_ = nullptr;
        auto* open = new Button(QStringLiteral("View Swap"), Button::Kind::primary, panel);
        connect(open, &QAbstractButton::clicked, model_, &SwapConfirmModel::view);
        stack->addWidget(open);
    } else {
        auto* buttons = new QHBoxLayout();
        auto* cancel = new Button(QStringLiteral("Cancel"), Button::Kind::secondary, panel);
        // Leaving is possible during the review, when the step is still idle, but not while the
        // swap's steps are running.
        cancel->setEnabled(!model_->executing());
        connect(cancel, &QAbstractButton::clicked, model_, &SwapConfirmModel::back);
        buttons->addWidget(cancel);
        confirm_ = new Button(model_->confirmTitle(), Button::Kind::primary, panel);
        // After a failed review this is enabled again with the title Try Again, and the same
        // confirm() call then starts a new review instead of a swap.
        confirm_->setEnabled(model_->canConfirm());
        connect(confirm_, &QAbstractButton::clicked, model_, &SwapConfirmModel::confirm);
        buttons->addWidget(confirm_);
        stack->addLayout(buttons);
    }
    content_->insertWidget(1, panel);
}

} // namespace kovra
