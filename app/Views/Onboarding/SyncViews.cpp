/*
 * Draws the sync flow and passes the user's input to its models. SyncFlow shows one step view at a
 * time and rebuilds it whenever SyncFlowModel reports a new step, so the step's model must exist
 * before that signal. The scan and PIN views send typing, clicks, drops and chosen files to their
 * model and take their contents back in render(), which runs once at construction and again on
 * each changed(). The views hold references to the models and keep no flow state of their own.
 * Since input and rendering form a loop, render() writes into an editable field only when its text
 * differs from the model's.
 */
#include "Views/Onboarding/SyncViews.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Views/Onboarding/OnboardingKit.hpp"
#include "Kit/SecretClipboard.hpp"
#include "Views/Onboarding/SyncModels.hpp"

namespace kovra {

namespace {

Card* stepCard(SyncFlowModel& flow, const QString& eyebrow, const QString& title, const QString& text)
{
    auto* card = new Card;
    auto* back = new BackButton;
    // The card is the context object, so the connection ends with it. The flow is captured by
    // reference and decides what going back means for the step it is in.
    QObject::connect(back, &QAbstractButton::clicked, card, [&flow] { flow.back(); });
    auto* stack = card->stack();
    stack->addWidget(back, 0, Qt::AlignLeft);
    stack->addWidget(makeLabel(eyebrow, Theme::font(12, Theme::Weight::semibold), Theme::orange()));
    stack->addWidget(wrappedLabel(title, Theme::font(24, Theme::Weight::bold), Theme::textPrimary()));
    stack->addWidget(wrappedLabel(text, Theme::font(13), Theme::textSecondary()));
    return card;
}

QLabel* symbol(const QString& name, double size, const QColor& colour)
{
    auto* label = new QLabel;
    // Rendered at the label's device pixel ratio, so the symbol is not scaled up from a smaller
    // image on a high-density screen.
    label->setPixmap(Symbols::pixmap(name, colour, Theme::px(size), false, label->devicePixelRatioF()));
    return label;
}

void fill(QWidget* view, QWidget* card)
{
    // No margins of its own: the card fills the view, and its spacing is the card's business
    // alone.
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
}

QColor withAlpha(QColor colour, double opacity)
{
    // Replaces the alpha instead of multiplying it. The colour is taken by value, so the caller's
    // colour stays as it was.
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

// The instruction number in its tinted circle.
class NumberBadge : public QLabel {
public:
    explicit NumberBadge(const QString& number)
    {
        setText(number);
        setAlignment(Qt::AlignCenter);
        setFont(Theme::font(13, Theme::Weight::bold));
        setFixedSize(Theme::ipx(26), Theme::ipx(26));
        // The colour is set through the palette because QLabel draws its plain text with the
        // WindowText role.
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, Theme::orange());
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Theme::orange(), 0.15));
        painter.drawEllipse(rect());
        // The painter must be finished before the base class paints: QLabel opens its own painter
        // on this widget, and two cannot be active on it at once. The order also puts the number
        // on top of the circle.
        painter.end();
        QLabel::paintEvent(event);
    }
};

// The text box's rounded surface.
class TextSurface : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::surface());
        painter.drawPath(Paint::rounded(rect(), Theme::px(10)));
    }
};

} // namespace

// ---- Instructions ------------------------------------------------------------------------------

SyncInfoView::SyncInfoView(SyncFlowModel& flow, QWidget* parent) : QWidget(parent)
{
    auto* card = stepCard(flow, QStringLiteral("Extension Sync"), QStringLiteral("Import from Helvo"),
                          QStringLiteral("Sync your wallet data from the extension by importing the BC-UR payload."));
    auto* stack = card->stack();
    auto* picture = new QHBoxLayout;
    picture->setSpacing(Theme::ipx(14));
    picture->setContentsMargins(0, Theme::ipx(8), 0, Theme::ipx(8));
    picture->addStretch(1);
    picture->addWidget(symbol(QStringLiteral("iphone"), 26, Theme::textPrimary()));
    picture->addWidget(symbol(QStringLiteral("arrow.right"), 16, Theme::textSecondary()));
    picture->addWidget(symbol(QStringLiteral("desktopcomputer"), 26, Theme::textPrimary()));
    picture->addStretch(1);
    stack->addLayout(picture);
    auto* steps = new QVBoxLayout;
    steps->setSpacing(Theme::ipx(12));
    for (const auto& step : SyncFlowModel::instructions()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(Theme::ipx(12));
        row->addWidget(new NumberBadge(step.number), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(Theme::ipx(2));
        texts->addWidget(makeLabel(step.title, Theme::font(14, Theme::Weight::semibold), Theme::textPrimary()));
        // An empty detail adds no label, so the third instruction takes no blank second line or
        // extra spacing.
        if (!step.detail.isEmpty()) texts->addWidget(wrappedLabel(step.detail, Theme::font(12), Theme::textSecondary()));
        row->addLayout(texts, 1);
        steps->addLayout(row);
    }
    stack->addLayout(steps);
    auto* go = new Button(QStringLiteral("Continue to Sync Import"), Button::Kind::primary);
    go->setSymbol(QStringLiteral("qrcode.viewfinder"));
    stack->addWidget(go);
    // The model is the receiver and changes the step itself; this view is then replaced through
    // stepChanged, not from here.
    connect(go, &QAbstractButton::clicked, &flow, &SyncFlowModel::continueToScan);
    fill(this, card);
}

// ---- Drop zone ---------------------------------------------------------------------------------

DropZone::DropZone(SyncScanModel& model, QWidget* parent) : QAbstractButton(parent), model_(model)
{
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Not what appears on screen: paintEvent() draws the same sentence in pieces with two fonts. A
    // change of wording has to be made in both places.
    setText(QStringLiteral("Drop a .json or .txt sync export here"));
    // The highlight during a drag is read from the model while painting, so a change there needs a
    // repaint.
    connect(&model_, &SyncScanModel::changed, this, qOverload<>(&QWidget::update));
}

QSize DropZone::sizeHint() const
{
    // Has to add up to the steps of paintEvent(), because the vertical policy is Fixed and this
    // becomes the height. Unscaled, it is 44 for the two paddings, 22 for the icon and 12 for the
    // two gaps, 78 in all, plus two lines of text. With lines of 16 and 15 that makes 109.
    int height = Theme::ipx(22) * 2 + Theme::ipx(22) + Theme::ipx(6) * 2 + QFontMetrics(Theme::font(13)).height()
        + QFontMetrics(Theme::font(12)).height();
    return {Theme::ipx(300), height};
}

void DropZone::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    bool active = model_.isDragActive();
    // Inset by half a pixel: the one-pixel outline is centred on its path, so on the bare
    // rectangle half of it would fall outside the widget and be cut off.
    QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    auto shape = Paint::rounded(box, Theme::px(12));
    painter.fillPath(shape, active ? withAlpha(Theme::orange(), 0.08) : Theme::surface());
    QPen dash(active ? Theme::orange() : Theme::border(), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dash lengths count in pen widths; with a pen of width 1 this is 6 drawn and 6 left free.
    dash.setDashPattern({6, 6});
    dash.setMiterLimit(10);
    painter.setPen(dash);
    painter.drawPath(shape);

    // y runs down the zone from here. Unscaled: the icon spans 22 to 44, the first line starts at
    // 50, and with a line height of 16 the second starts at 72.
    double y = Theme::px(22);
    double icon = Theme::px(22);
    painter.drawPixmap(QPointF((width() - icon) / 2, y),
                       Symbols::pixmap(QStringLiteral("folder.badge.plus"), Theme::textPrimary(), icon, false,
                                       devicePixelRatioF()));
    y += icon + Theme::px(6);
    // The two file names in code style, the rest in the interface font.
    QFont plain = Theme::font(13, Theme::Weight::semibold);
    QFont code = Theme::monoFont(12.5, Theme::Weight::semibold);
    const std::pair<QString, bool> pieces[] = {{QStringLiteral("Drop a "), false}, {QStringLiteral(".json"), true},
                                               {QStringLiteral(" or "), false},    {QStringLiteral(".txt"), true},
                                               {QStringLiteral(" sync export here"), false}};
    // The pieces are measured first, because the start of a centred line depends on its whole
    // width. In a zone 300 wide, pieces totalling 240 start at x = 30.
    double total = 0;
    for (const auto& [text, isCode] : pieces) total += QFontMetricsF(isCode ? code : plain).horizontalAdvance(text);
    double x = (width() - total) / 2;
    // Both fonts share the height of the plain one and are centred in it, so the code pieces sit
    // level with the rest.
    double line = QFontMetricsF(plain).height();
    painter.setPen(Theme::textPrimary());
    for (const auto& [text, isCode] : pieces) {
        painter.setFont(isCode ? code : plain);
        double w = QFontMetricsF(isCode ? code : plain).horizontalAdvance(text);
        // The rectangle gets one pixel of slack against clipping by rounding, while x advances by
        // the measured width alone, so no gaps appear between the pieces.
        painter.drawText(QRectF(x, y, w + 1, line), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += w;
    }
    y += line + Theme::px(6);
    painter.setFont(Theme::font(12));
    painter.setPen(Theme::textSecondary());
    painter.drawText(QRectF(0, y, width(), QFontMetricsF(Theme::font(12)).height()), Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("or click to choose a file from disk"));
}

void DropZone::dragEnterEvent(QDragEnterEvent* event)
{
    // Files only: the first dropped item is the one read.
    auto urls = event->mimeData()->urls();
    // Left unaccepted, the drag is refused: Qt then sends this widget no drop for it, and the
    // highlight is never switched on.
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    event->acceptProposedAction();
    model_.setDragActive(true);
}

void DropZone::dragLeaveEvent(QDragLeaveEvent*)
{
    model_.setDragActive(false);
}

void DropZone::dropEvent(QDropEvent* event)
{
    // A drop is not followed by a leave event, so the highlight has to be switched off here as
    // well, before any early return.
    model_.setDragActive(false);
    auto urls = event->mimeData()->urls();
    if (urls.isEmpty()) return;
    event->acceptProposedAction();
    // Only the first item counts; one that is not a local file cannot be read.
    const QUrl& first = urls.first();
    // A first item that is not a local file is passed on as an empty path on purpose: loadFile()
    // finds no regular file there and shows its message for a dropped file, instead of the drop
    // vanishing without a word.
    model_.loadFile(first.isLocalFile() ? first.toLocalFile() : QString(), SyncScanModel::Source::dropped);
}

// ---- Payload input -----------------------------------------------------------------------------

SyncScanView::SyncScanView(SyncScanModel& model, SyncFlowModel& flow, QWidget* parent) : QWidget(parent), model_(model)
{
    auto* card = stepCard(flow, QStringLiteral("Sync Import"), QStringLiteral("Import BC-UR sync payload"),
                          QStringLiteral("Desktop sync replaces camera scanning with file import, drag-and-drop, and text paste."));
    auto* stack = card->stack();
    drop_ = new DropZone(model_);
    stack->addWidget(drop_);
    auto* buttons = new QHBoxLayout;
    auto* paste = new Button(QStringLiteral("Paste from Clipboard"), Button::Kind::secondary);
    paste->setSymbol(QStringLiteral("doc.on.clipboard"));
    auto* decode = new Button(QStringLiteral("Decode Text"), Button::Kind::primary);
    decode->setSymbol(QStringLiteral("qrcode.viewfinder"));
    buttons->addWidget(paste);
    buttons->addWidget(decode);
    stack->addLayout(buttons);

    auto* surface = new TextSurface;
    // 140 for the text box plus the margin of 6 above and below it.
    surface->setFixedHeight(Theme::ipx(140 + 12));
    auto* surfaceLayout = new QVBoxLayout(surface);
    int p = Theme::ipx(6);
    surfaceLayout->setContentsMargins(p, p, p, p);
    text_ = new QPlainTextEdit(surface);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setFont(Theme::monoFont(12));
    text_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    text_->viewport()->setAutoFillBackground(false);
    surfaceLayout->addWidget(text_);
    placeholder_ = makeLabel(QStringLiteral("Paste the BC-UR payload here..."), Theme::monoFont(12), Theme::textSecondary(), surface);
    // The hint lies over the text box; without this, a click on it would not reach the box to
    // place the cursor.
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    placeholder_->move(Theme::ipx(11), Theme::ipx(6 + 4));
    // Placed by hand, outside any layout: sized to its whole text.
    placeholder_->adjustSize();
    stack->addWidget(surface);

    auto* counts = new QHBoxLayout;
    parts_ = makeLabel(QString(), Theme::font(12), Theme::textSecondary());
    percent_ = makeLabel(QString(), Theme::font(12), Theme::textSecondary());
    counts->addWidget(parts_);
    counts->addStretch(1);
    counts->addWidget(percent_);
    stack->addLayout(counts);
    bar_ = new QProgressBar;
    // Matches the model's progress, which is already a percentage, so render() can pass it on
    // unconverted.
    bar_->setRange(0, 100);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(Theme::ipx(4));
    // The background is written with its alpha channel, since the surface colour may be
    // translucent; the plain name() used for the chunk would drop it.
    bar_->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                       "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                            .arg(Theme::surface().name(QColor::HexArgb), Theme::orange().name()));
    stack->addWidget(bar_);
    error_ = wrappedLabel(QString(), Theme::font(12), Theme::red());
    stack->addWidget(error_);
    fill(this, card);

    connect(drop_, &QAbstractButton::clicked, this, &SyncScanView::chooseFile);
    // Unlike typing or pasting inside the text box, which only stores the text, this button
    // replaces the text and decodes it at once.
    connect(paste, &QAbstractButton::clicked, &model_, [this] { model_.paste(SecretClipboard::text()); });
    connect(decode, &QAbstractButton::clicked, &model_, &SyncScanModel::decodeInput);
    // Typed text goes straight to the model. The changed() that follows finds box and model equal,
    // so the box is not written again.
    connect(text_, &QPlainTextEdit::textChanged, &model_, [this] { model_.setInputText(text_->toPlainText()); });
    connect(&model_, &SyncScanModel::changed, this, &SyncScanView::render);
    // The model may already hold text or an error, and the labels were created empty, so the first
    // fill cannot wait for a signal. It has to come after all the widgets exist.
    render();
}

QFileDialog* SyncScanView::chooseFile()
{
    auto* dialog = new QFileDialog(window(), QStringLiteral("Choose a sync export"));
    // The dialog deletes itself once closed, so the returned pointer must not be kept beyond that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters({QStringLiteral("Sync export (*.json *.txt)")});
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // The dialog belongs to the window and can outlive this step. With the model as context, the
    // connection goes away together with the model.
    connect(dialog, &QFileDialog::fileSelected, &model_,
            [this](const QString& path) { model_.loadFile(path, SyncScanModel::Source::chosen); });
    // open() returns at once and the choice arrives later through fileSelected, so no nested event
    // loop runs here and cancelling simply calls nothing.
    dialog->open();
    return dialog;
}

void SyncScanView::render()
{
    // setPlainText() resets the cursor and the undo history, so it runs only when the text came
    // from elsewhere, such as a paste button or a file. Signals are blocked meanwhile, or
    // textChanged would send the text back to the model in the middle of rendering.
    if (text_->toPlainText() != model_.inputText()) {
        QSignalBlocker block(text_);
        text_->setPlainText(model_.inputText());
    }
    placeholder_->setVisible(model_.inputText().isEmpty());
    parts_->setText(model_.partsLine());
    percent_->setText(model_.progressLine());
    bar_->setValue(model_.progress());
    // Hidden when there is no error, so that the empty label takes up no room in the card.
    error_->setVisible(!model_.error().isEmpty());
    error_->setText(model_.error());
}

// ---- PIN ---------------------------------------------------------------------------------------

SyncPasswordView::SyncPasswordView(SyncPinModel& model, SyncFlowModel& flow, QWidget* parent)
    : QWidget(parent), model_(model)
{
    auto* card = stepCard(flow, QStringLiteral("Extension Sync"), QStringLiteral("Enter sync PIN"),
                          QStringLiteral("Enter the PIN you created in the Helvo extension when generating the sync payload."));
    auto* stack = card->stack();
    pin_ = new PasswordField(QStringLiteral("Enter sync PIN"));
    stack->addWidget(pin_);
    error_ = wrappedLabel(QString(), Theme::font(12), Theme::red());
    stack->addWidget(error_);
    decrypt_ = new Button(QString(), Button::Kind::primary);
    stack->addWidget(decrypt_);
    fill(this, card);

    connect(pin_, &InputField::textChanged, &model_, &SyncPinModel::setPin);
    // Submitting does not depend on the button being enabled, so decrypt() itself has to handle a
    // blank PIN and a decryption already running.
    connect(pin_, &InputField::submitted, &model_, &SyncPinModel::decrypt);
    connect(decrypt_, &QAbstractButton::clicked, &model_, &SyncPinModel::decrypt);
    connect(&model_, &SyncPinModel::changed, this, &SyncPasswordView::render);
    render();
}

void SyncPasswordView::render()
{
    // Skipped while the user types, since field and model agree then and writing would disturb the
    // cursor. It matters after a successful decryption: the model has wiped its PIN, and the typed
    // one is replaced in the field too.
    if (pin_->text() != model_.pin()) pin_->setText(model_.pin());
    error_->setVisible(!model_.error().isEmpty());
    error_->setText(model_.error());
    decrypt_->setText(model_.buttonTitle());
    decrypt_->setSymbol(model_.isLoading() ? QStringLiteral("arrow.clockwise") : QString());
    // Disabled for a blank PIN and while a decryption runs; the title and symbol set above show
    // which work is in progress.
    decrypt_->setEnabled(model_.canDecrypt());
}

// ---- Flow --------------------------------------------------------------------------------------

SyncFlow::SyncFlow(SyncFlowModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    column_ = new QWidget;
    // The column may shrink with a narrow window but grows no wider than this.
    column_->setMaximumWidth(Theme::ipx(460));
    auto* stack = new QVBoxLayout(column_);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    page_ = centredPage(column_, this);
    layout->addWidget(page_);
    connect(&model_, &SyncFlowModel::stepChanged, this, &SyncFlow::build);
    // The signal reports later steps only; the step the model is already in has to be built here.
    build();
}

void SyncFlow::build()
{
    if (step_) {
        // Deletion waits for the event loop, because the change often starts from a click on a
        // button inside this very view, whose signal is still being delivered. Hidden at once, the
        // old card takes no space in the layout next to the new one.
        step_->hide();
        step_->deleteLater();
    }
    // The dereferences rely on SyncFlowModel creating the step's model before it emits
    // stepChanged; in the info step both pointers are null, and that view uses neither.
    switch (model_.step()) {
    case SyncFlowModel::Step::info: step_ = new SyncInfoView(model_); break;
    case SyncFlowModel::Step::scan: step_ = new SyncScanView(*model_.scanStep(), model_); break;
    case SyncFlowModel::Step::pin: step_ = new SyncPasswordView(*model_.pinStep(), model_); break;
    }
    column_->layout()->addWidget(step_);
    // Shown before the page is centred again, so the new card counts in the layout by then.
    step_->show();
    // A new step is a new card: centred afresh.
    page_->recentre();
}

} // namespace kovra
