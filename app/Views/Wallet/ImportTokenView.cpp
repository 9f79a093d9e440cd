/*
 * Lays out the network menu, the address row, the lookup messages, the rows of the found token and
 * the import button. User actions go to the model's slots, and render() copies the whole state
 * back whenever the model emits changed(). Nothing is decided here: which parts are visible or
 * enabled follows from the model's lookup and import state. The address is the one text that flows
 * both ways, since Paste changes it in the model first.
 */
#include "Views/Wallet/ImportTokenView.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/MenuButton.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"
#include "Views/Wallet/ImportTokenModel.hpp"
#include "Views/Wallet/WalletFormPage.hpp"

namespace kovra {
namespace {

// The drop-down on the inputs' rounded field background; a click anywhere on it opens the menu.
class PickerField : public QWidget {
public:
    PickerField(MenuButton* picker, QWidget* parent) : QWidget(parent), picker_(picker)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        // Unscaled, the left margin is 12 - 8 = 4, so the title starts at 4 + 8 = 12, level with
        // the right margin.
        const int p = Theme::ipx(12);
        // The drop-down draws its own inset of 8 before the title.
        row->setContentsMargins(p - Theme::ipx(8), Theme::ipx(6), p, Theme::ipx(6));
        // The menu button was created under the panel; from here on this field is its parent.
        picker->setParent(this);
        row->addWidget(picker, 0, Qt::AlignLeft | Qt::AlignVCenter);
        // The stretch takes the spare width, so the menu button stays at the left and clicks on
        // the rest reach this field.
        row->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A stroke is centred on its path, so the path is moved in by half a pixel: at a width of
        // 200 it runs from 0.5 to 199.5, and a one-pixel line stays inside the widget.
        Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(10), Theme::white(0.05),
                                 Theme::border());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Qt also sends the release here when the pointer was dragged off the field, so the
        // position is tested and such a drag opens no menu.
        if (rect().contains(event->pos())) picker_->click();
    }

private:
    MenuButton* picker_;
};

QLabel* note(const QColor& colour, QWidget* parent)
{
    auto* label = makeLabel(QString(), Theme::font(12), colour, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

ImportTokenView::ImportTokenView(ImportTokenModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    // As the model's parent, this widget deletes it on its own destruction.
    model_->setParent(this);
    const auto page = WalletFormPage::build(this, QStringLiteral("Import Token"));
    Panel* panel = page.form;
    QVBoxLayout* form = panel->stack();
    form->addWidget(new FieldLabel(QStringLiteral("Network"), panel));
    network_ = new MenuButton(QString(), panel);
    network_->setObjectName(QStringLiteral("network"));
    form->addWidget(new PickerField(network_, panel));
    form->addWidget(new FieldLabel(QStringLiteral("Token Address"), panel));
    auto* addressRow = new QHBoxLayout;
    addressRow->setSpacing(Theme::ipx(10));
    address_ = new InputField(QStringLiteral("Paste token contract address"), false, panel);
    address_->edit()->setFont(Theme::monoFont(13));
    addressRow->addWidget(address_, 1);
    paste_ = new Button(QStringLiteral("Paste"), Button::Kind::small, panel);
    addressRow->addWidget(paste_, 0, Qt::AlignVCenter);
    form->addLayout(addressRow);
    status_ = note(Theme::textSecondary(), panel);
    // This text stays fixed; render() merely shows or hides the label.
    status_->setText(QStringLiteral("Looking up token..."));
    error_ = note(Theme::red(), panel);
    form->addWidget(status_);
    form->addWidget(error_);

    // One container for the four rows, so that render() can show or hide them in one call.
    details_ = new QWidget(panel);
    auto* rows = new QVBoxLayout(details_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(Theme::ipx(12));
    symbol_ = new DetailRow(QStringLiteral("Symbol"), QString(), details_);
    name_ = new DetailRow(QStringLiteral("Name"), QString(), details_);
    decimals_ = new DetailRow(QStringLiteral("Decimals"), QString(), details_);
    balance_ = new DetailRow(QStringLiteral("Balance"), QString(), details_);
    for (DetailRow* row : {symbol_, name_, decimals_, balance_}) {
        // A long answer wraps inside the panel instead of widening it.
        row->valueLabel()->setWordWrap(true);
        // Wrapping alone would still ask for the width of the longest word. Ignored drops the
        // label's width hint, so a long unbroken name cannot push the panel wider either.
        row->valueLabel()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        rows->addWidget(row);
    }
    form->addWidget(details_);

    import_ = new Button(QString(), Button::Kind::primary, panel);
    form->addWidget(import_);

    connect(page.title, &PageTitle::back, model_, &ImportTokenModel::back);
    // The menu reports a position among the choices, which render() sets in the order of the
    // model's networks.
    connect(network_, &MenuButton::chosen, model_, &ImportTokenModel::selectChain);
    connect(address_, &InputField::textChanged, model_, &ImportTokenModel::setAddress);
    // The clipboard is read at the click, not before. With the model as context, the connection
    // ends when the model is destroyed.
    connect(paste_, &QAbstractButton::clicked, model_, [model = model_] {
        model->paste(QGuiApplication::clipboard()->text());
    });
    connect(import_, &QAbstractButton::clicked, model_, &ImportTokenModel::importToken);
    connect(model_, &ImportTokenModel::changed, this, &ImportTokenView::render);
    // The model began its work in its own constructor, before anything was connected to changed(),
    // so its present state is drawn now. This also hides the messages and rows that do not apply
    // yet.
    render();
}

void ImportTokenView::render()
{
    network_->setTitle(model_->networkName());
    network_->setChoices(model_->networkNames(), model_->selectedIndex());
    // While the user types, both texts are equal and the field is left alone, as setting it would
    // move the cursor to the end. After Paste they differ; the field's textChanged then brings the
    // model the value it already has, which setAddress() ignores.
    if (address_->text() != model_->address()) address_->setText(model_->address());
    status_->setVisible(model_->isLookupLoading());
    error_->setText(model_->lookupError());
    // Hidden when empty, so that the label takes no room in the form.
    error_->setVisible(!model_->lookupError().isEmpty());
    details_->setVisible(model_->details().has_value());
    symbol_->valueLabel()->setText(model_->symbolText());
    name_->valueLabel()->setText(model_->nameText());
    decimals_->valueLabel()->setText(model_->decimalsText());
    balance_->valueLabel()->setText(model_->balanceText());
    import_->setText(model_->buttonTitle());
    // Enabled once a token was found and while no import runs, so a new address disables the
    // button until its own lookup succeeds.
    import_->setEnabled(model_->canImport());
}

} // namespace kovra
