/*
 * Builds the receive page once and afterwards only refreshes its texts and visibility. The
 * constructor lays out every widget, including both the QR card and the notice that replaces it,
 * wires the buttons to the model and ends with a first render(). Each later changed() from the
 * model runs render() again, which reads all values afresh, so the view holds no wallet data
 * beyond what its widgets show.
 */
#include "Views/Wallet/ReceiveView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/CopyMenu.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/QRCodeView.hpp"
#include "Kit/Theme.hpp"
#include "Views/Wallet/ReceiveModel.hpp"

namespace kovra {
namespace {

constexpr double qrSide = 220;

// The QR code on a light rounded card, so scanners see dark on light.
class QRCard : public QWidget {
public:
    explicit QRCard(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        // The margin keeps the code clear of the card's rounded corners.
        const int pad = Theme::ipx(12);
        layout->setContentsMargins(pad, pad, pad, pad);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is fixed and not taken from Theme, so the card stays light whatever the
        // theme's colours are.
        Paint::fillStrokeRounded(painter, QRectF(rect()), Theme::px(14), QColor(240, 242, 248), Qt::transparent);
    }
};

} // namespace

ReceiveView::ReceiveView(ReceiveModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    // Qt's parent ownership deletes the model together with the view.
    model_->setParent(this);
    model_->copyText = CopyMenu::copyText;
    auto* page = ContentPage::fill(this, 560);
    connect(page->addTitle(QStringLiteral("Wallet"), QStringLiteral("Receive")), &PageTitle::back, model_,
            &ReceiveModel::back);

    auto* panel = new Panel(28, 14, page->column());
    QVBoxLayout* stack = panel->stack();
    // With an alignment a widget keeps its own width and sits in the middle. The address, the note
    // and the buttons are added without one, so they get the full width, which the word wrap
    // needs.
    const auto centred = [stack](QWidget* widget) { stack->addWidget(widget, 0, Qt::AlignHCenter); };
    network_ = makeLabel({}, Theme::font(12), Theme::textSecondary(), panel);
    centred(network_);
    qrCard_ = new QRCard(panel);
    qr_ = new QRCodeView({}, qrSide, qrCard_);
    qrCard_->layout()->addWidget(qr_);
    centred(qrCard_);
    noAddress_ = makeLabel(QStringLiteral("No address available"), Theme::font(13), Theme::textSecondary(), panel);
    centred(noAddress_);
    name_ = makeLabel({}, Theme::font(13), Theme::textSecondary(), panel);
    centred(name_);
    address_ = makeLabel({}, Theme::monoFont(13, Theme::Weight::semibold), Theme::textPrimary(), panel);
    address_->setAlignment(Qt::AlignCenter);
    address_->setWordWrap(true);
    address_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(address_);

    auto* copy = new Button(QStringLiteral("Copy"), Button::Kind::primary, panel);
    copy->setSymbol(QStringLiteral("doc.on.doc"));
    auto* share = new Button(QStringLiteral("Share"), Button::Kind::secondary, panel);
    share->setSymbol(QStringLiteral("square.and.arrow.up"));
    stack->addWidget(copy);
    stack->addWidget(share);
    note_ = makeLabel({}, Theme::font(12), Theme::textSecondary(), panel);
    note_->setAlignment(Qt::AlignCenter);
    note_->setWordWrap(true);
    stack->addWidget(note_);
    page->content()->addWidget(panel);
    page->content()->addStretch(1);

    connect(copy, &QAbstractButton::clicked, model_, &ReceiveModel::copy);
    connect(share, &QAbstractButton::clicked, model_, &ReceiveModel::share);
    connect(model_, &ReceiveModel::changed, this, &ReceiveView::render);
    // The model signals later changes only, so the first state has to be drawn by hand.
    render();
}

void ReceiveView::render()
{
    const QString address = model_->address();
    network_->setText(model_->networkName());
    qr_->setValue(address);
    // The card and the notice swap on the same test, so exactly one of them is set visible: an
    // empty address shows the notice and hides the card.
    qrCard_->setVisible(!address.isEmpty());
    noAddress_->setVisible(address.isEmpty());
    name_->setText(model_->accountName());
    address_->setText(address);
    address_->setVisible(!address.isEmpty());
    // One menu, for the address shown now.
    disconnect(address_, &QWidget::customContextMenuRequested, nullptr, nullptr);
    // The menu is given this address and link, so it is attached again on each render; without the
    // disconnect above, handlers from earlier renders would pile up on the label.
    CopyMenu::attach(address_, CopyMenu::Kind::address, address, model_->explorerURL());
    note_->setText(model_->note());
}

} // namespace kovra
