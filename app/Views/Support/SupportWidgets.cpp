/*
 * Builds the small widgets shared by the support pages. Chosen files go from pickSupportFiles()
 * into the drafts, whose changed() makes DraftChips rebuild its row; a chip's remove button acts
 * on the drafts and leaves the redraw to that same signal. AttachmentPreview starts as a file chip
 * and turns into a picture only when the loader delivers one. The file dialog and the link opener
 * are functions kept in statics and handed out by reference, so assigning to one replaces it for
 * every later use.
 */
#include "Views/Support/SupportWidgets.hpp"

#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QUrl>

#include "Kit/FlowLayout.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Spinner.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Kit/WebImageLoader.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

namespace SupportColours {
QColor accent() { return QColor(242, 107, 31); }
QColor success() { return QColor(34, 197, 94); }
QColor error() { return QColor(239, 68, 68); }
QColor lightError() { return QColor(248, 113, 113); }
QColor gold() { return QColor(251, 191, 36); }
QColor link() { return QColor(255, 138, 61); }
} // namespace SupportColours

namespace {

// A capsule behind its row: the chips and the badge.
class Capsule : public QWidget {
public:
    Capsule(const QColor& fill, QWidget* parent) : QWidget(parent), fill_(fill) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill_);
        // Half the height makes the ends full half circles: a capsule 24 high gets a radius of 12.
        const double radius = height() / 2.0;
        p.drawRoundedRect(QRectF(rect()), radius, radius);
    }

private:
    QColor fill_;
};

// The opacity runs from 0 to 1; the 0.06 of the chips gives white an alpha of about 15 out of 255.
QColor faintWhite(double opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

// Installs the row as the capsule's layout, so it may be called once per capsule. The measures are
// unscaled and go through Theme::ipx here; callers must not scale them first.
QHBoxLayout* capsuleRow(Capsule* capsule, double horizontal, double vertical, double spacing)
{
    auto* row = new QHBoxLayout(capsule);
    row->setContentsMargins(Theme::ipx(horizontal), Theme::ipx(vertical), Theme::ipx(horizontal), Theme::ipx(vertical));
    row->setSpacing(Theme::ipx(spacing));
    return row;
}

} // namespace

QWidget* supportWaitingPanel(const QString& text, QWidget* parent)
{
    auto* panel = new Panel(20, 14, parent);
    auto* row = new QHBoxLayout;
    row->setSpacing(Theme::ipx(8));
    row->addWidget(new Spinner(Theme::textSecondary(), 16, Spinner::Look::Activity, panel));
    row->addWidget(makeLabel(text, Theme::font(13), Theme::textSecondary(), panel));
    // The stretch takes the spare width, which keeps the spinner and the text together on the
    // left.
    row->addStretch(1);
    panel->stack()->addLayout(row);
    return panel;
}

QLabel* supportSymbol(const QString& name, const QColor& colour, double size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The symbol is drawn once in the given colour; a later change of colour needs a new label.
    label->setPixmap(Symbols::pixmap(name, colour, Theme::px(size)));
    return label;
}

TicketBadge::TicketBadge(const SupportFormat::Badge& badge, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ticketBadge"));
    const QColor colour = tone(QString::fromStdString(badge.kind));
    QColor fill = colour;
    // Text and fill share one tone, the fill at 14 percent, so "new" reads as orange on a faint
    // orange.
    fill.setAlphaF(0.14f);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* capsule = new Capsule(fill, this);
    capsuleRow(capsule, 9, 3, 0)->addWidget(makeLabel(QString::fromStdString(badge.label), Theme::font(11, Theme::Weight::bold), colour, capsule));
    outer->addWidget(capsule);
    // A fixed policy keeps the pill at the size of its text; otherwise a layout could stretch it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor TicketBadge::tone(const QString& kind)
{
    // The match is exact and case-sensitive, so "New" would get the grey of the unknown kinds.
    if (kind == QLatin1String("new")) return SupportColours::accent();
    if (kind == QLatin1String("open")) return SupportColours::success();
    return Theme::textSecondary();
}

SupportErrorLine::SupportErrorLine(const QString& text, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("supportErrorLine"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::ipx(8));
    row->addWidget(supportSymbol(QStringLiteral("exclamationmark.circle"), SupportColours::lightError(), 13, this));
    text_ = makeLabel(text, Theme::font(13), SupportColours::lightError(), this);
    text_->setWordWrap(true);
    // The text takes the rest of the width, and a long message wraps within it beside the symbol.
    row->addWidget(text_, 1);
}

void SupportErrorLine::setText(const QString& text)
{
    text_->setText(text);
}

QString SupportErrorLine::text() const
{
    return text_->text();
}

DraftChips::DraftChips(SupportDrafts& drafts, QWidget* parent) : QWidget(parent), drafts_(&drafts)
{
    setObjectName(QStringLiteral("draftChips"));
    // The layout installs itself on this widget and must be there before render(), which works
    // through layout().
    new FlowLayout(6, this);
    connect(&drafts, &SupportDrafts::changed, this, &DraftChips::render);
    render();
}

void DraftChips::setDisabled(bool disabled)
{
    // An unchanged value returns early, since each render() throws the chips away and builds them
    // anew.
    if (disabled_ == disabled) return;
    disabled_ = disabled;
    render();
}

void DraftChips::render()
{
    clearLayout(layout());
    // The drafts belong to someone else and may be deleted first; the QPointer is then null and
    // the row hides as if no file were chosen.
    const bool none = !drafts_ || drafts_->drafts().empty();
    setVisible(!none);
    if (none) return;
    for (const DraftAttachment& draft : drafts_->drafts()) {
        auto* chip = new Capsule(faintWhite(0.06), this);
        chip->setObjectName(QStringLiteral("draftChip"));
        auto* row = capsuleRow(chip, 10, 5, 6);
        if (draft.uploaded) row->addWidget(supportSymbol(QStringLiteral("paperclip"), Theme::textPrimary(), 11, chip));
        else {
            auto* busy = new Spinner(Theme::textSecondary(), 11, Spinner::Look::Activity, chip);
            busy->setObjectName(QStringLiteral("draftUploading"));
            row->addWidget(busy);
        }
        row->addWidget(makeLabel(draft.filename, Theme::font(12), Theme::textPrimary(), chip));
        auto* remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("draftRemove"));
        remove->setAutoRaise(true);
        remove->setIcon(QIcon(Symbols::pixmap(QStringLiteral("xmark"), Theme::textSecondary(), Theme::px(9), true)));
        // A file can be removed only once its upload is done, and not while the row is disabled.
        remove->setEnabled(!disabled_ && draft.uploaded.has_value());
        remove->setCursor(Qt::PointingHandCursor);
        // Captures the id and a guarded pointer, not the draft: the loop's reference is no longer
        // valid once the drafts change, and removing a draft can rebuild the chips, this button
        // included.
        connect(remove, &QToolButton::clicked, this, [drafts = drafts_, id = draft.id] {
            if (drafts) drafts->remove(id);
        });
        row->addWidget(remove);
        layout()->addWidget(chip);
    }
}

AttachmentPreview::AttachmentPreview(const SupportFormat::Attachment& attachment, QWidget* parent)
    : QWidget(parent), attachment_(attachment)
{
    setObjectName(QStringLiteral("attachmentPreview"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* chip = new Capsule(faintWhite(0.06), this);
    chip->setObjectName(QStringLiteral("attachmentChip"));
    auto* row = capsuleRow(chip, 10, 6, 6);
    row->addWidget(supportSymbol(QStringLiteral("paperclip"), Theme::textPrimary(), 12, chip));
    row->addWidget(makeLabel(QString::fromStdString(attachment.filename), Theme::font(12), Theme::textPrimary(), chip));
    row->addWidget(supportSymbol(QStringLiteral("arrow.up.right.square"), Theme::textPrimary(), 12, chip));
    // Set before the load starts, because showImage() hides the chip whenever the answer comes.
    chip_ = chip;
    outer->addWidget(chip);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The hand cursor appears only where a click will open something.
    if (opens()) setCursor(Qt::PointingHandCursor);
    const QString url = QString::fromStdString(attachment.url);
    // Pictures come only over http(s), bounded by the loader; the chip stays meanwhile and on failure.
    if (attachment.isImage() && WebImageLoader::isLoadable(url)) {
        WebImageLoader::shared().load(url, this, [this](const QImage& image) {
            if (!image.isNull()) showImage(image);
        });
    }
}

bool AttachmentPreview::opens() const
{
    // The one test for both the cursor and the click, so an address that is no web link never
    // reaches the opener.
    return WalletTokens::isWebLink(attachment_.url);
}

std::function<bool(const QString&)>& AttachmentPreview::linkOpener()
{
    static std::function<bool(const QString&)> opener = [](const QString& url) {
        // Strict mode makes a malformed address an invalid URL, where the default mode would try
        // to correct it.
        return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
    };
    return opener;
}

void AttachmentPreview::mouseReleaseEvent(QMouseEvent* event)
{
    // The release goes to the widget that was pressed, even when the pointer has left it, so
    // dragging off before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && opens())
        linkOpener()(QString::fromStdString(attachment_.url));
    QWidget::mouseReleaseEvent(event);
}

void AttachmentPreview::showImage(const QImage& image)
{
    // Fits the picture into 220 by 160 and keeps its proportions. Unscaled, 880 by 320 becomes 220
    // by 80, and a small 110 by 80 grows to 220 by 160.
    const QSize fitted = image.size().scaled(Theme::ipx(220), Theme::ipx(160), Qt::KeepAspectRatio);
    QPixmap shown(fitted);
    // A new pixmap has undefined content, and the corners outside the clip are never painted, so
    // they must be cleared first.
    shown.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter p(&shown);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, fitted.width(), fitted.height()), Theme::px(8), Theme::px(8));
        p.setClipPath(clip);
        p.drawImage(QRect(QPoint(0, 0), fitted), image);
    }
    image_ = new QLabel(this);
    image_->setObjectName(QStringLiteral("attachmentImage"));
    image_->setPixmap(shown);
    chip_->hide();
    layout()->addWidget(image_);
    // The picture differs in size from the chip, and the policy is fixed, so the surrounding
    // layout has to ask for the new size hint.
    updateGeometry();
}

SupportEditor::SupportEditor(const QString& placeholder, double height, QWidget* parent) : QPlainTextEdit(parent)
{
    setPlaceholderText(placeholder);
    setFont(Theme::font(13.5));
    setFixedHeight(Theme::ipx(height));
    // Tab moves on to the next field and does not insert a tab character, so the form stays usable
    // from the keyboard.
    setTabChangesFocus(true);
    const QString fill = QStringLiteral("rgba(255,255,255,10)");
    const QColor line = Theme::border();
    // Each arg() fills the lowest-numbered marker still left, so the calls must stay in the order
    // of the markers. Colour alphas in this style sheet run from 0 to 255, as QColor::alpha()
    // gives them.
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid rgba(%2,%3,%4,%5); border-radius: %6px; "
                                 "padding: %7px; color: %8; }")
                      .arg(fill)
                      .arg(line.red())
                      .arg(line.green())
                      .arg(line.blue())
                      .arg(line.alpha())
                      .arg(Theme::ipx(10))
                      .arg(Theme::ipx(8) - 4)
                      .arg(Theme::textPrimary().name()));
}

std::function<QStringList(QWidget*)>& supportFileDialog()
{
    // A cancelled dialog returns an empty list, and a replacement should do the same. The first
    // filter, with all the types together, is the one shown at the start.
    static std::function<QStringList(QWidget*)> dialog = [](QWidget* parent) {
        return QFileDialog::getOpenFileNames(parent, {}, {},
                                             QStringLiteral("Attachments (*.jpg *.jpeg *.jfif *.pjpeg *.pjp *.png *.webp *.pdf *.txt *.text *.csv);;"
                                                            "JPEG image (*.jpg *.jpeg *.jfif *.pjpeg *.pjp);;PNG image (*.png);;WebP image (*.webp);;"
                                                            "PDF document (*.pdf);;Plain text (*.txt *.text);;Comma-separated text (*.csv)"));
    };
    return dialog;
}

void pickSupportFiles(QWidget* parent, SupportDrafts& drafts)
{
    // The dialog runs its own event loop, in which the sheet can close and its drafts be deleted;
    // the guarded pointer notices that before the files are handed over.
    QPointer<SupportDrafts> target(&drafts);
    const QStringList chosen = supportFileDialog()(parent);
    if (target && !chosen.isEmpty()) target->pick(chosen);
}

} // namespace kovra
