/*
 * Lays out the sidebar and the dialog opened from it, and mirrors the model's state in them.
 * Clicks change nothing in the sidebar directly: they ask the model to navigate, or call one of
 * its hooks, and refresh() brings the rows and buttons up to date when the model emits changed.
 * The static functions hold the rules for selection and for the update button, apart from any
 * widget. The dialog works the same way, closing its sheet before it passes a path to the model.
 */
#include "Kit/SidebarView.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/Assets.hpp"
#include "App/FrameModel.hpp"
#include "Kit/Button.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/NavRow.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

namespace {

// The capsule "Update" button of the sidebar's header.
class UpdateButton : public QAbstractButton {
public:
    // Has no label of its own at first; refresh() sets it before the sidebar is shown.
    explicit UpdateButton(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // Must be the same font as in paintEvent(), or the label no longer fits its capsule.
        QFontMetrics metrics(Theme::font(11, Theme::Weight::semibold));
        return {metrics.horizontalAdvance(text()) + Theme::ipx(20), metrics.height() + Theme::ipx(8)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Opacity applies to all that is drawn after it, so capsule and label fade together. A
        // disabled button takes 0.6 whether or not it is pressed.
        if (!isEnabled()) painter.setOpacity(0.6);
        else if (isDown()) painter.setOpacity(0.8);
        Paint::fillStroke(painter, Paint::capsule(rect()), Theme::scaled(Theme::orange(), 0.18), Qt::transparent);
        painter.setFont(Theme::font(11, Theme::Weight::semibold));
        painter.setPen(Theme::orange());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

const QList<SidebarView::Item>& SidebarView::items()
{
    // Built once on the first call, so the returned reference stays valid for the rest of the run.
    // The order is the order of the rows, and each path also serves as the row's object name.
    static const QList<Item> list = {
        {"/vantri", "Vantri", "chart.bar"},
        {"/wallet", "Wallet", "wallet.pass"},
        {"/swap", "Swap", "arrow.left.arrow.right"},
        {"/release-pool", "Release Pool", "dollarsign.arrow.circlepath"},
        {"/settings", "Settings", "gearshape"},
        {"/vantri-support", "Vantri Support", "lifepreserver"},
    };
    return list;
}

bool SidebarView::isSelected(const QString& path, const QString& itemPath)
{
    // The added slash limits the match to whole path parts: "/wallet/import-key" selects
    // "/wallet", but a destination whose path merely begins with another's letters does not select
    // that one too.
    return path == itemPath || path.startsWith(itemPath + QLatin1Char('/'));
}

bool SidebarView::showUpdate(UpdateStatus status)
{
    // Any other status hides the button.
    return status == UpdateStatus::available || status == UpdateStatus::downloading
        || status == UpdateStatus::downloaded;
}

bool SidebarView::updateBusy(UpdateStatus status)
{
    // refresh() disables the button on this, so a download under way cannot be started again by a
    // click.
    return status == UpdateStatus::downloading;
}

QString SidebarView::updateLabel(UpdateStatus status)
{
    if (status == UpdateStatus::downloading) return QStringLiteral("Updating");
    // Downloaded, the update waits for a restart, as the updates page says: the button makes it.
    if (status == UpdateStatus::downloaded) return QStringLiteral("Restart");
    // Also returned for the statuses in which showUpdate() hides the button, where the text is not
    // seen.
    return QStringLiteral("Update");
}

SidebarView::SidebarView(FrameModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setFixedWidth(Theme::ipx(232));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(Theme::ipx(16), Theme::ipx(44), Theme::ipx(16), Theme::ipx(18));
    stack->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(Theme::ipx(8));
    auto* logo = new QLabel(this);
    int logoSide = Theme::ipx(26);
    logo->setFixedSize(logoSide, logoSide);
    QImage image = Assets::image(QStringLiteral("vantri-orbit-logo.png"));
    // A logo that cannot be loaded is replaced by a symbol of the same size, so the header keeps
    // its shape.
    QPixmap pixmap = image.isNull()
        ? Symbols::pixmap(QStringLiteral("photo"), Theme::textSecondary(), logoSide, false, devicePixelRatioF())
        : QPixmap::fromImage(image.scaled(QSize(logoSide, logoSide) * devicePixelRatioF(), Qt::KeepAspectRatio,
                                          Qt::SmoothTransformation));
    // The image was scaled to device pixels, and this ratio brings it back to layout size: a side
    // of 26 at ratio 2 is 52 pixels wide and still takes up 26. Without it the logo would be drawn
    // twice as large and cut off.
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    logo->setPixmap(pixmap);
    header->addWidget(logo);
    header->addWidget(makeLabel(QStringLiteral("Kovra"), Theme::font(18, Theme::Weight::bold), Theme::textPrimary(), this));
    header->addStretch(1);
    updateButton_ = new UpdateButton(this);
    connect(updateButton_, &QAbstractButton::clicked, this, [this] {
        // The hook may be unset, and calling an empty one would fail, so it is tested first. The
        // same hook serves both labels the button can be clicked with, "Update" and "Restart".
        if (model_.installAndRestart) model_.installAndRestart();
    });
    header->addWidget(updateButton_);
    stack->addLayout(header);
    stack->addSpacing(Theme::ipx(22));

    auto* destinations = new QVBoxLayout;
    destinations->setSpacing(Theme::ipx(4));
    for (const auto& item : items()) {
        auto* row = new NavRow(item.icon, item.label, NavRow::Size::sidebar, this);
        row->setObjectName(item.path);
        // The handler keeps its own copy of the path, which does not depend on the loop variable.
        connect(row, &QAbstractButton::clicked, this, [this, path = item.path] { model_.navigate(path); });
        destinations->addWidget(row);
        rows_.append(row);
    }
    stack->addLayout(destinations);
    // Pushes the two actions to the bottom edge, whatever the window's height.
    stack->addStretch(1);

    auto* actions = new QVBoxLayout;
    actions->setSpacing(Theme::ipx(8));
    addAccount_ = new Button(QStringLiteral("Add Account"), Button::Kind::primary, this);
    addAccount_->setSymbol(QStringLiteral("plus"));
    lock_ = new Button(QStringLiteral("Lock Wallet"), Button::Kind::secondary, this);
    lock_->setSymbol(QStringLiteral("lock"));
    actions->addWidget(addAccount_);
    actions->addWidget(lock_);
    stack->addLayout(actions);

    // The function reads addWallet_ through `this` when it runs, not when it is made. It must
    // therefore not run before this assignment is done, as the dialog receives a reference to its
    // own sheet.
    addWallet_ = new AppSheet(this, [this]() -> QWidget* { return new AddWalletDialog(model_, *addWallet_); });
    connect(addAccount_, &QAbstractButton::clicked, this, [this] { addWallet_->setPresented(true); });
    connect(lock_, &QAbstractButton::clicked, this, [this] {
        // Does nothing while the wallet is already locked or no hook is set.
        if (model_.isUnlocked() && model_.lockSession) model_.lockSession();
    });

    connect(&model_, &FrameModel::changed, this, &SidebarView::refresh);
    // Sets the first state, as the signal only tells of later changes.
    refresh();
}

// The path must be a destination's own, such as "/settings"; a path below it finds no row and
// gives null.
NavRow* SidebarView::row(const QString& path) const
{
    for (auto* row : rows_)
        if (row->objectName() == path) return row;
    return nullptr;
}

void SidebarView::refresh()
{
    auto path = model_.navigator().path();
    // Each row is set on each call, so the old selection is cleared in the same pass that makes
    // the new one.
    for (auto* row : rows_) row->setSelected(isSelected(path, row->objectName()));
    auto status = model_.updateStatus();
    updateButton_->setVisible(showUpdate(status));
    updateButton_->setText(updateLabel(status));
    updateButton_->setEnabled(!updateBusy(status));
    // The button's width follows its label, so the layout is told to ask for the size again.
    updateButton_->updateGeometry();
    // Without a public key, adding an account is the main thing to do and the button stands out;
    // with one it steps back to the secondary look.
    addAccount_->setKind(model_.publicKey().isEmpty() ? Button::Kind::primary : Button::Kind::secondary);
}

void SidebarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::white(0.02));
}

// Keeps references to the model and the sheet, so both must outlive the dialog.
AddWalletDialog::AddWalletDialog(FrameModel& model, AppSheet& sheet, QWidget* parent)
    : QWidget(parent), model_(model), sheet_(sheet)
{
    setFixedWidth(Theme::ipx(420));
    auto* stack = new QVBoxLayout(this);
    int p = Theme::ipx(28);
    stack->setContentsMargins(p, p, p, p);
    stack->setSpacing(Theme::ipx(16));
    auto* back = new ArrowBackButton(this);
    back_ = back;
    stack->addWidget(back, 0, Qt::AlignLeft);
    stack->addWidget(makeLabel(QStringLiteral("Add Wallet"), Theme::font(22, Theme::Weight::bold), Theme::textPrimary(), this));
    auto* text = makeLabel(QStringLiteral("Choose whether to create a new account or import an existing private key."),
                           Theme::font(13), Theme::textSecondary(), this);
    // The fixed width of 420 less two margins of 28 leaves 364 points for the text, which wraps
    // within them.
    text->setWordWrap(true);
    stack->addWidget(text);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(Theme::ipx(10));
    create_ = new Button(QStringLiteral("Create Account"), Button::Kind::primary, this);
    import_ = new Button(QStringLiteral("Import Private Key"), Button::Kind::secondary, this);
    buttons->addWidget(create_);
    buttons->addWidget(import_);
    stack->addLayout(buttons);

    // Going back only closes the sheet; the route stays as it was.
    connect(back, &QAbstractButton::clicked, this, [this] { sheet_.dismiss(); });
    connect(create_, &QAbstractButton::clicked, this, [this] { go(QStringLiteral("/wallet/create-account")); });
    connect(import_, &QAbstractButton::clicked, this, [this] { go(QStringLiteral("/wallet/import-key")); });
}

void AddWalletDialog::go(const QString& path)
{
    // Closing deletes this dialog later, not now; the model outlives it.
    auto& model = model_;
    sheet_.dismiss();
    model.navigate(path);
}

} // namespace kovra
