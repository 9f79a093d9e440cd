/*
 * Builds the scan page from a header and two cards side by side and draws the model's state into
 * them. Field edits and presses go to the model, whose changed signal calls render(), which sets
 * the widgets from the whole state rather than tracking what changed. The order in the constructor
 * matters: the build functions fill the widget pointers that connectModel() and render() then use.
 * The address is seeded when the page is shown, not when it is built.
 */
#include "Views/Positions/ILScanView.hpp"

#include <algorithm>

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Portal/DepositCards.hpp"
#include "Kit/Portal/GlassCard.hpp"
#include "Kit/Portal/VantriEmptyCopy.hpp"
#include "Kit/Portal/VantriForm.hpp"
#include "Kit/Portal/VantriHero.hpp"
#include "Kit/Portal/VantriPage.hpp"
#include "Kit/Theme.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Views/Positions/ILScanModel.hpp"

namespace kovra {

ScanProgressBar::ScanProgressBar(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(Theme::ipx(6));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ScanProgressBar::setValue(double value)
{
    // Kept as given; the limits are applied when painting, so value() returns exactly what was
    // set.
    value_ = value;
    update();
}

void ScanProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    // Half the height makes the ends full half circles: a track 6 high has a radius of 3.
    const double radius = track.height() / 2;
    Paint::fillStrokeRounded(painter, track, radius, Theme::white(0.08), Qt::transparent);
    // The part of the track to fill: a value of 8 gives 0.08, which is 32 of a track 400 wide.
    // Values outside 0 to 100 are held at the ends.
    const double share = std::clamp(value_, 0.0, 100.0) / 100;
    if (share > 0)
        Paint::fillStrokeRounded(painter, QRectF(0, 0, track.width() * share, track.height()), radius, Theme::Portal::orange(),
                                 Qt::transparent);
}

// A model made here runs on the main timers and is a child of the view, so it goes when the view
// goes. A given model is used as it is and gets no new parent.
ILScanView::ILScanView(PortalHost& host, ILScanModel* model, bool snapshot, QWidget* parent)
    : QWidget(parent), model_(model ? model : new ILScanModel(host, TimerSource::main(), this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new VantriPage(VantriPage::pageColumnWidth, false, snapshot);
    outer->addWidget(page);
    auto* content = page->content();
    back_ = new ArrowBackButton;
    content->addWidget(back_, 0, Qt::AlignLeft);
    content->addLayout(buildHeader());
    auto* cards = new QHBoxLayout;
    cards->setSpacing(Theme::ipx(18));
    cards->addWidget(buildInputCard(), 1, Qt::AlignTop);
    cards->addWidget(buildResultsCard(), 1, Qt::AlignTop);
    content->addLayout(cards);
    content->addStretch(1);
    connectModel(host);
    // Decided once while building; render() leaves the button alone because the link is a setting
    // and not part of the model's state.
    learnMore_->setVisible(!ILScanModel::learnMoreLink().isEmpty());
    render();
}

// The hero and "Learn More".
QLayout* ILScanView::buildHeader()
{
    auto* header = new QVBoxLayout;
    header->setSpacing(Theme::ipx(10));
    header->addWidget(new VantriHero(
        QStringLiteral("IL Scan"), QStringLiteral("How much has IL cost you?"),
        QStringLiteral("Scan an EVM or Solana address using the desktop EventSource streaming flow.")));
    learnMore_ = new Button(QStringLiteral("Learn More"), Button::Kind::small);
    learnMore_->setSymbol(QStringLiteral("arrow.up.right.square"));
    header->addWidget(learnMore_, 0, Qt::AlignLeft);
    return header;
}

// The address, "Start Scan", the progress bar and line, and the error line.
QWidget* ILScanView::buildInputCard()
{
    auto* input = new GlassCard(20, 12);
    input->stack()->addWidget(new FieldLabel(QStringLiteral("Wallet Address")));
    address_ = new InputField(QStringLiteral("Paste EVM or Solana address"));
    address_->edit()->setFont(Theme::addressFont(14));
    input->stack()->addWidget(address_);
    scan_ = new VantriLargeButton(QStringLiteral("Start Scan"), true);
    input->stack()->addWidget(scan_);
    bar_ = new ScanProgressBar;
    input->stack()->addWidget(bar_);
    line_ = makeLabel(QString(), Theme::addressFont(12.5), Theme::textSecondary());
    line_->setWordWrap(true);
    input->stack()->addWidget(line_);
    error_ = new VantriErrorText(QString());
    input->stack()->addWidget(error_);
    return input;
}

// "Results" over the empty text, or the loss, the positions analysed and the e-mail field with
// its button.
QWidget* ILScanView::buildResultsCard()
{
    auto* output = new GlassCard(20, 12);
    output->stack()->addWidget(new VantriEyebrow(QStringLiteral("Results"), Theme::Portal::orange2()));
    auto* copy = new VantriEmptyCopy(QString::fromLatin1(ILScanModel::emptyText));
    empty_ = copy->label();
    output->stack()->addWidget(copy);
    // The result widgets share this one box, so render() can show or hide them together with a
    // single call.
    results_ = new QWidget;
    auto* found = new QVBoxLayout(results_);
    found->setContentsMargins(0, 0, 0, 0);
    found->setSpacing(Theme::ipx(12));
    auto* lossRow = new QHBoxLayout;
    lossRow->addWidget(makeLabel(QStringLiteral("Estimated IL Loss"), Theme::font(13), Theme::textSecondary()));
    lossRow->addStretch(1);
    loss_ = makeLabel(QString(), Theme::font(14, Theme::Weight::semibold), Theme::Portal::negative());
    lossRow->addWidget(loss_);
    found->addLayout(lossRow);
    auto* positionsRow = new DepositRow(QStringLiteral("Positions Analyzed"), QString());
    // The row makes its own value label; it is kept because render() fills in the count later.
    positions_ = positionsRow->valueLabel();
    found->addWidget(positionsRow);
    found->addWidget(new FieldLabel(QStringLiteral("Email for Updates")));
    email_ = new InputField(QStringLiteral("you@example.com"));
    found->addWidget(email_);
    emailButton_ = new Button(QStringLiteral("Submit Email"), Button::Kind::small);
    emailButton_->setSmallStyle(false, false);
    found->addWidget(emailButton_, 0, Qt::AlignLeft);
    output->stack()->addWidget(results_);
    return output;
}

// The model's changes render; the fields, the buttons and the back arrow go to the model, the
// host and the browser.
void ILScanView::connectModel(PortalHost& host)
{
    connect(model_, &ILScanModel::changed, this, &ILScanView::render);
    // The host is captured by reference and must outlive this view.
    connect(back_, &QAbstractButton::clicked, this, [&host] { host.back(); });
    connect(address_, &InputField::textChanged, model_, &ILScanModel::setAddress);
    connect(email_, &InputField::textChanged, model_, &ILScanModel::setEmail);
    connect(scan_, &QAbstractButton::clicked, model_, &ILScanModel::startScan);
    connect(address_, &InputField::submitted, model_, [this] {
        // Submitting from the field does not pass through the scan button, so its enabled state
        // gives no protection here and canScan() is asked instead. Without it a blank field would
        // go on to the format check.
        if (model_->canScan()) model_->startScan();
    });
    connect(emailButton_, &QAbstractButton::clicked, model_, &ILScanModel::submitEmail);
    connect(learnMore_, &QAbstractButton::clicked, this, [] {
        // Read again at the press, since the setting may differ from what it was when the button
        // was shown; without a link the press does nothing.
        const QString link = ILScanModel::learnMoreLink();
        if (!link.isEmpty()) QDesktopServices::openUrl(QUrl(link));
    });
}

void ILScanView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // seed() acts on its first call alone, so hiding and showing the page again keeps what the
    // user typed.
    model_->seed();
}

void ILScanView::render()
{
    const ILScanModel& m = *model_;
    const bool scanning = m.status() == ILScanModel::Status::scanning;
    // Set only when different. Each keystroke comes back here through the model, and during a scan
    // each tick does too; setting the text anew would throw the cursor to the end while the user
    // is editing.
    if (address_->text() != m.address()) address_->setText(m.address());
    if (email_->text() != m.email()) email_->setText(m.email());
    scan_->setText(scanning ? QStringLiteral("Scanning...") : QStringLiteral("Start Scan"));
    scan_->setBusy(scanning);
    // Off for a blank field or a running scan. An address of the wrong form still leaves it on, as
    // the form is checked at the press and answered with a sentence.
    scan_->setEnabled(m.canScan());
    bar_->setVisible(scanning);
    bar_->setValue(m.progress());
    line_->setVisible(scanning);
    line_->setText(m.scanningLine());
    error_->setText(m.error());
    error_->setVisible(!m.error().isEmpty());
    const bool hasResults = m.results().has_value();
    // Hidden through the label's parent, so that the whole empty block gives up its place and not
    // just the text.
    empty_->parentWidget()->setVisible(!hasResults);
    results_->setVisible(hasResults);
    // Filled in without results too: the model then answers with zeros, and the box around them is
    // hidden.
    loss_->setText(m.lossText());
    positions_->setText(m.positionsText());
    emailButton_->setText(m.emailSubmitted() ? QStringLiteral("Email Submitted") : QStringLiteral("Submit Email"));
    emailButton_->setBusy(m.emailSubmitting());
    emailButton_->setEnabled(m.canSubmitEmail());
}

} // namespace kovra
