/*
 * Draws the support page from its model and turns clicks into model calls. The page keeps no
 * ticket data of its own: a click changes the model, changed() runs render(), and ticketChanged()
 * runs renderTicket(), which swaps the ticket's page first. The sheet is driven by sheetChanged()
 * and reports its own dismissal back through closeSheet(). The connections must exist before
 * start(), which can emit at once.
 */
#include "Views/Support/SupportView.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"
#include "Views/Support/NewTicketSheet.hpp"
#include "Views/Support/SupportModel.hpp"
#include "Views/Support/SupportWidgets.hpp"
#include "Views/Support/TicketDetailView.hpp"

namespace kovra {
namespace {

// A whole-row button on the surface: a ticket of the list.
class TicketRow : public QAbstractButton {
public:
    explicit TicketRow(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("ticketRow"));
        setCursor(Qt::PointingHandCursor);
    }
    // The size follows the layout that ticketRow() installs; before that the hint is invalid.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::border(), 1));
        p.setBrush(Theme::surface());
        // A 1 px pen is centred on its path, so the half-pixel inset keeps the border inside the
        // widget: at a width of 100 the path runs from 0.5 to 99.5 and the line covers 0 to 100.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(12), Theme::px(12));
    }
};

QWidget* ticketRow(const Json& record, QWidget* parent)
{
    const SupportFormat::Ticket ticket = SupportFormat::ticket(record);
    auto* row = new TicketRow(parent);
    auto* line = new QHBoxLayout(row);
    const int inset = Theme::ipx(14);
    line->setContentsMargins(inset, inset, inset, inset);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Theme::ipx(3));
    texts->addWidget(makeLabel(QString::fromStdString(ticket.subject), Theme::font(14, Theme::Weight::semibold), Theme::textPrimary(), row));
    texts->addWidget(makeLabel(QString::fromStdString(ticket.rowLine()), Theme::font(12), Theme::textSecondary(), row));
    line->addLayout(texts, 1);
    line->addWidget(new TicketBadge(ticket.badge, row));
    // Labels in a button would take the button's text role and lose their colours.
    for (QLabel* label : row->findChildren<QLabel*>()) {
        // The mouse passes through the labels, so a press on the text is a press on the row.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setForegroundRole(QPalette::WindowText);
    }
    return row;
}

Button* makeNewTicketButton(QWidget* parent)
{
    auto* button = new Button(QStringLiteral("New ticket"), Button::Kind::small, parent);
    button->setSmallStyle(false, true);
    button->setSymbol(QStringLiteral("plus"));
    return button;
}

} // namespace

// The model gets no QObject parent here, which leaves the view's unique_ptr as its only owner.
SupportView::SupportView(PortalHost& host, QWidget* parent) : SupportView(std::make_unique<SupportModel>(host), parent) {}

SupportView::SupportView(std::unique_ptr<SupportModel> model, QWidget* parent) : QWidget(parent), model_(std::move(model))
{
    setObjectName(QStringLiteral("supportView"));
    ContentPage* page = ContentPage::fill(this, 980);
    auto* header = new QHBoxLayout;
    header->addWidget(makeLabel(QStringLiteral("Support"), Theme::font(26, Theme::Weight::bold), Theme::textPrimary(), page->column()));
    header->addStretch(1);
    newTicket_ = makeNewTicketButton(page->column());
    newTicket_->setObjectName(QStringLiteral("newTicket"));
    header->addWidget(newTicket_);
    page->content()->addLayout(header);
    // The body is a widget of its own, so render() can empty it without touching the header and
    // its button.
    body_ = new QWidget(page->column());
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(Theme::ipx(8));
    page->content()->addWidget(body_);
    page->content()->addStretch(1);

    sheet_ = new AppSheet(this, [this]() -> QWidget* { return new NewTicketSheet(*model_); }, QStringLiteral("supportNewTicket"));
    connect(sheet_, &AppSheet::presentedChanged, this, [this](bool presented) {
        // A sheet dismissed by the user must drop its drafts too. When the model closed it,
        // closeSheet() finds nothing left and returns.
        if (!presented) model_->closeSheet();
    });
    connect(model_.get(), &SupportModel::sheetChanged, this, [this] { sheet_->setPresented(model_->sheetOpen()); });
    connect(newTicket_, &QAbstractButton::clicked, this, [this] { model_->openSheet(); });
    connect(model_.get(), &SupportModel::ticketChanged, this, &SupportView::renderTicket);
    connect(model_.get(), &SupportModel::changed, this, &SupportView::render);
    // Shows the loading panel at once, since the model may stay silent until its session check and
    // first load are done.
    render();
    model_->start();
}

// Members are destroyed before QWidget deletes its children, so a sheet left to its parent would
// outlive model_.
SupportView::~SupportView()
{
    // The sheet's content reads the model: it goes first.
    delete sheet_;
}

void SupportView::renderTicket()
{
    if (ticketView_) {
        // The call can come from a click inside this very page, by way of back(), so the page may
        // go only after that event is over.
        ticketView_->deleteLater();
        ticketView_ = nullptr;
    }
    // The new page has no parent yet; render() gives it one by adding it to the body's layout.
    if (TicketModel* ticket = model_->ticket()) ticketView_ = new TicketDetailView(*ticket, [this] { model_->back(); });
    render();
}

void SupportView::render()
{
    newTicket_->setVisible(!model_->ticket());
    // The open ticket's page keeps its widgets (and what is being written) across list reloads.
    if (ticketView_) {
        // Both tests are needed. Coming from a list of three tickets the layout holds four items,
        // the count line and three rows, so the count differs; coming from the loading panel it
        // holds one item, but another widget. Once the page is in place, later changed() signals
        // leave it alone.
        if (bodyLayout_->count() != 1 || bodyLayout_->itemAt(0)->widget() != ticketView_) {
            // A page already in the layout leaves it first, so that clearing does not reach it.
            ticketView_->setParent(nullptr);
            clearLayout(bodyLayout_);
            bodyLayout_->addWidget(ticketView_);
        }
        return;
    }
    clearLayout(bodyLayout_);
    // loading_ is never set again after the first answer, so polls and retries keep the present
    // content until their answer arrives.
    if (model_->showsLoading()) {
        QWidget* panel = supportWaitingPanel(QStringLiteral("Loading tickets…"), body_);
        panel->setObjectName(QStringLiteral("supportLoading"));
        bodyLayout_->addWidget(panel);
        return;
    }
    auto* count = makeLabel(model_->countLine(), Theme::font(12.5), Theme::textSecondary(), body_);
    count->setObjectName(QStringLiteral("ticketCount"));
    bodyLayout_->addWidget(count);
    // The error takes the place of the rows, although the model keeps its last tickets: after a
    // failed reload of three tickets the count line still counts three above the error panel.
    if (!model_->error().isEmpty()) {
        auto* panel = new Panel(20, 14, body_);
        panel->setObjectName(QStringLiteral("supportError"));
        panel->stack()->addWidget(new SupportErrorLine(model_->error(), panel));
        auto* retry = new Button(QStringLiteral("Try again"), Button::Kind::small, panel);
        retry->setObjectName(QStringLiteral("tryAgain"));
        connect(retry, &QAbstractButton::clicked, this, [this] { model_->loadTickets(); });
        panel->stack()->addWidget(retry, 0, Qt::AlignLeft);
        bodyLayout_->addWidget(panel);
        return;
    }
    if (model_->tickets().empty()) {
        auto* panel = new Panel(20, 14, body_);
        panel->setObjectName(QStringLiteral("supportEmpty"));
        panel->stack()->addWidget(supportSymbol(QStringLiteral("text.bubble"), Theme::textSecondary(), 22, panel));
        panel->stack()->addWidget(makeLabel(QStringLiteral("No tickets yet"), Theme::font(17, Theme::Weight::semibold), Theme::textPrimary(), panel));
        panel->stack()->addWidget(makeLabel(QStringLiteral("Start a new conversation with the Vantri support team."), Theme::font(13),
                                            Theme::textSecondary(), panel));
        Button* start = makeNewTicketButton(panel);
        start->setObjectName(QStringLiteral("emptyNewTicket"));
        connect(start, &QAbstractButton::clicked, this, [this] { model_->openSheet(); });
        panel->stack()->addWidget(start, 0, Qt::AlignLeft);
        bodyLayout_->addWidget(panel);
        return;
    }
    for (std::size_t i = 0; i < model_->tickets().size(); ++i) {
        QWidget* row = ticketRow(model_->tickets()[i], body_);
        // The row captures its position, not its record. That holds because each changed()
        // rebuilds the rows from the current list, and openRow() checks the range again.
        connect(static_cast<QAbstractButton*>(row), &QAbstractButton::clicked, this, [this, i] { model_->openRow(i); });
        bodyLayout_->addWidget(row);
    }
}

} // namespace kovra
