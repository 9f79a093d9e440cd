/*
 * Draws the announcements panel from the feed's state and sends the reader's actions back to it.
 * The constructor makes the fixed frame: an empty header, a subtitle and a scroll area with an
 * empty list. render() then fills header and list anew on each change of the feed, so cards hold
 * no state that must survive a change. Because the whole list is replaced, the scroll position is
 * noted as a distance from the end and restored once the scroll bar reports its new range.
 * Pictures arrive later and are put into their card if it still exists.
 */
#include "Views/Portal/AnnouncementsPanel.hpp"

#include <utility>

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

#include "Encoding/JS.hpp"
#include "Kit/Badge.hpp"
#include "Kit/Button.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Kit/WebImageLoader.hpp"
#include "Vantri/VantriAnnouncements.hpp"
#include "Vantri/VantriEnv.hpp"
#include "Views/Portal/AnnouncementFeed.hpp"

namespace kovra {

namespace A = VantriAnnouncements;

namespace {

// A symbol as a fixed-size label.
QLabel* symbolLabel(const QString& name, const QColor& colour, double size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Drawn for the label's own pixel ratio, so the symbol stays sharp on a scaled display.
    label->setPixmap(Symbols::pixmap(name, colour, Theme::px(size), false, label->devicePixelRatioF()));
    label->setFixedSize(Theme::ipx(size), Theme::ipx(size));
    return label;
}

// A plain button drawn as its content: the support shortcut and the close button.
class PlainButton : public QAbstractButton {
public:
    // The content becomes a child through the layout, which also gives the button its size.
    PlainButton(QWidget* content, double radius, QWidget* parent) : QAbstractButton(parent), radius_(radius)
    {
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        // The content and its children let the mouse through; otherwise the labels would receive
        // the presses and the button would not be clicked.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A radius of 0 means no surface of its own, as for the close button; the pressed tint
        // below is drawn in both cases.
        if (radius_ > 0) painter.fillPath(Paint::rounded(QRectF(rect()), Theme::px(radius_)), Theme::surface());
        if (isDown()) painter.fillPath(Paint::rounded(QRectF(rect()), Theme::px(radius_)), Theme::white(0.04));
    }

private:
    double radius_;
};

// The card's surface: the surface colour at full or 60 % opacity and a one-point border.
class CardFrame : public QWidget {
public:
    CardFrame(bool read, QWidget* parent) : QWidget(parent), read_(read) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::surface();
        // Multiplies the theme colour's own opacity, so a surface that is already translucent
        // stays in proportion: 0.5 becomes 0.3 on a read card.
        fill.setAlphaF(fill.alphaF() * (read_ ? 0.6 : 1.0));
        // The half-pixel inset puts the middle of the border line inside the widget, so its outer
        // half is not cut off.
        Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(14), fill,
                                 Theme::border());
    }

private:
    bool read_;
};

// A card's picture, fitted to the card's width and at most 220 points high, keeping its
// proportions, with rounded corners; nothing (no height) until it has loaded or when it failed.
class CardPicture : public QWidget {
public:
    explicit CardPicture(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("announcementPicture"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    void setImage(const QImage& image)
    {
        image_ = image;
        // The height depends on the picture, so the layout has to ask for it again; update() alone
        // would repaint at the old height of zero.
        updateGeometry();
        update();
    }
    const QImage& image() const { return image_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return fitted(width).height(); }
    // No width is asked for, so a wide picture cannot widen its card; the height follows from the
    // width the layout gives.
    QSize sizeHint() const override { return {0, heightForWidth(width())}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (image_.isNull()) return;
        // Fitted again at each paint. The target starts at the left edge, so a picture narrower
        // than the card is left-aligned.
        const QSize size = fitted(width());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF target(0, 0, size.width(), size.height());
        painter.setClipPath(Paint::rounded(target, Theme::px(10)));
        painter.drawImage(target, image_);
    }

private:
    QSize fitted(int width) const
    {
        // Gives zero height before loading and after a failure, and also while the widget has no
        // width.
        if (image_.isNull() || width <= 0) return {0, 0};
        // The tighter limit wins. At width 400, with 220 points as 220 pixels, a 1200 by 400
        // picture becomes 400 by 133, and a 1000 by 1000 one becomes 220 by 220. Small pictures
        // are enlarged in the same way.
        return image_.size().scaled(width, Theme::ipx(AnnouncementsPanel::maximumPictureHeight), Qt::KeepAspectRatio);
    }
    QImage image_;
};

// The filled orange circle that marks an unread card.
class Dot : public QWidget {
public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(Theme::ipx(8), Theme::ipx(8)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::orange());
        painter.drawEllipse(QRectF(rect()));
    }
};

} // namespace

// Makes the lasting parts and the connections, then renders once to fill them. The feed is held by
// reference and must outlive the panel.
AnnouncementsPanel::AnnouncementsPanel(AnnouncementFeed& feed, QWidget* parent) : QWidget(parent), feed_(feed)
{
    setObjectName(QStringLiteral("announcementsPanel"));
    setFixedSize(Theme::ipx(panelWidth), Theme::ipx(panelHeight));
    auto* column = new QVBoxLayout(this);
    const int pad = Theme::ipx(24);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(Theme::ipx(14));

    // Stays empty here; render() gives it a layout and children each time.
    header_ = new QWidget(this);
    column->addWidget(header_);
    auto* subtitle = makeLabel(QStringLiteral("Read the latest Vantri announcements and support replies."),
                               Theme::font(13), Theme::textSecondary(), this);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);

    auto* scroll = scroll_ = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("announcementsScroll"));
    // The inner widget takes the viewport's width, so long texts wrap and no sideways scrolling is
    // needed.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget(scroll);
    inner->setAutoFillBackground(false);
    list_ = new QVBoxLayout(inner);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(Theme::ipx(10));
    scroll->setWidget(inner);
    // The only part of the column with a stretch, so the list gets the height that header and
    // subtitle leave.
    column->addWidget(scroll, 1);

    // The rebuilt list's new length arrives as one change of the range: the place is kept then,
    // once; the reader's own scrolling meanwhile wins.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        // The kept distance is taken out before the value is set, so later range changes, such as
        // a picture that loads, do not move the reader.
        if (keepFromEnd_) scroll_->verticalScrollBar()->setValue(maximum - *std::exchange(keepFromEnd_, std::nullopt));
    });
    // This signal comes from the user's actions on the bar and not from setValue(), so restoring
    // the place does not trigger it.
    connect(scroll->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { keepFromEnd_.reset(); });
    connect(&feed_, &AnnouncementFeed::changed, this, &AnnouncementsPanel::render);
    render();
}

void AnnouncementsPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::background());
}

// Turns an announcement's plain text into rich text for a label: the text is escaped run by run,
// and the only tags are the line breaks and links added here.
QString AnnouncementsPanel::bodyHtml(const std::string& text)
{
    const QString orange = Theme::orange().name();
    QString html;
    for (const A::Run& run : A::body(text)) {
        // Escaping comes before the line breaks, or the added tags would be escaped too: "a<b", a
        // newline and "c" become "a&lt;b<br>c".
        const QString escaped = QString::fromStdString(run.text).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        if (run.link) {
            // Encoded as an address first, then escaped for the attribute, so a quote or ampersand
            // in it cannot end or change the attribute.
            const QString href = QUrl(QString::fromStdString(*run.link)).toString(QUrl::FullyEncoded).toHtmlEscaped();
            // One arg() call with all three values replaces them in a single pass. Chained calls
            // would take a "%2" from an encoded address, as in "%20", for a place marker.
            html += QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none\">%3</a>").arg(href, orange, escaped);
        } else {
            html += escaped;
        }
    }
    return html;
}

// Opens only http and https addresses that have a host and returns false for everything else, such
// as a file path or a mail link. The result is otherwise what the desktop reports.
bool AnnouncementsPanel::openLink(const QString& link)
{
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(url);
}

// Rebuilds header and list from the feed. It runs on each changed(), possibly from inside a click
// on one of the widgets it replaces.
void AnnouncementsPanel::render()
{
    // The header: title, the unread total, the close button.
    delete header_->layout();
    // Deleting a layout does not delete the widgets it arranged, so they are removed here. Each
    // one is hidden and detached at once but destroyed later, so a widget whose signal is still
    // being delivered lives until that ends.
    for (QWidget* widget : header_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    }
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::ipx(10));
    row->addWidget(makeLabel(QStringLiteral("Announcements"), Theme::font(20, Theme::Weight::bold), Theme::textPrimary(), header_));
    if (const int64_t total = feed_.total(); total >= 1) {
        auto* badge = new Badge(QString::number(total) + QStringLiteral(" new"), Theme::orange(), header_);
        badge->setObjectName(QStringLiteral("announcementsTotal"));
        row->addWidget(badge);
    }
    row->addStretch(1);
    // The symbol is made without a parent and becomes the button's child when it is added to its
    // layout.
    auto* close = new PlainButton(symbolLabel(QStringLiteral("xmark"), Theme::textSecondary(), 16, nullptr), 0, header_);
    close->setObjectName(QStringLiteral("announcementsClose"));
    close->setAccessibleName(QStringLiteral("Close announcements"));
    connect(close, &QAbstractButton::clicked, this, [this] { feed_.setPanelOpen(false); });
    row->addWidget(close);

    // The list, with the support shortcut first.
    // A reader scrolled down keeps reading where they were; one at the top sees what is new.
    const QScrollBar* bar = scroll_->verticalScrollBar();
    // Drops a distance left by an earlier render whose range never changed, so it cannot be
    // applied to this list.
    keepFromEnd_.reset();
    // Measured from the end because new announcements lengthen the list above the reader. At 450
    // of 600 the distance is 150; if the new maximum is 700, the place becomes 550.
    if (bar->value() > 0) keepFromEnd_ = bar->maximum() - bar->value();
    // A card's own button may be what started this render.
    clearLayout(list_);
    QWidget* inner = list_->parentWidget();
    // The shortcut appears only while support replies are unread; it does not depend on there
    // being announcements.
    if (const int64_t replies = feed_.supportUnread(); replies >= 1) {
        auto* content = new QWidget;
        auto* line = new QHBoxLayout(content);
        const int pad = Theme::ipx(12);
        line->setContentsMargins(pad, pad, pad, pad);
        line->setSpacing(Theme::ipx(12));
        line->addWidget(symbolLabel(QStringLiteral("text.bubble"), Theme::orange(), 18, content));
        auto* texts = new QWidget(content);
        auto* stack = new QVBoxLayout(texts);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(Theme::ipx(2));
        stack->addWidget(makeLabel(QStringLiteral("Support"), Theme::font(14, Theme::Weight::semibold), Theme::textPrimary(), texts));
        stack->addWidget(makeLabel(QString::fromStdString(A::supportLine(replies)), Theme::font(12), Theme::textSecondary(), texts));
        line->addWidget(texts, 1);
        line->addWidget(symbolLabel(QStringLiteral("arrow.up.right.square"), Theme::textSecondary(), 16, content));
        auto* shortcut = new PlainButton(content, 12, inner);
        shortcut->setObjectName(QStringLiteral("announcementsSupport"));
        connect(shortcut, &QAbstractButton::clicked, this, [this] { feed_.openSupport(); });
        list_->addWidget(shortcut);
    }
    // Looks at the announcements alone, so this notice can stand below the support shortcut.
    if (feed_.announcements().empty()) {
        auto* empty = new QWidget(inner);
        empty->setObjectName(QStringLiteral("announcementsEmpty"));
        auto* stack = new QVBoxLayout(empty);
        const int pad = Theme::ipx(30);
        stack->setContentsMargins(pad, pad, pad, pad);
        stack->setSpacing(Theme::ipx(8));
        stack->addWidget(symbolLabel(QStringLiteral("bell"), Theme::textSecondary(), 26, empty), 0, Qt::AlignHCenter);
        stack->addWidget(makeLabel(QStringLiteral("No announcements yet"), Theme::font(14), Theme::textSecondary(), empty), 0,
                         Qt::AlignHCenter);
        list_->addWidget(empty);
    }
    for (const Json& announcement : feed_.announcements()) list_->addWidget(card(announcement));
    // Takes the spare height, so a short list stays at the top and its cards are not stretched.
    list_->addStretch(1);
}

// Builds one announcement's card from its JSON, in the order heading, picture, text and button.
// Fields may be missing or of another type; the card is then made with that part empty or left
// out.
QWidget* AnnouncementsPanel::card(const Json& announcement)
{
    const bool read = A::isRead(announcement);
    const std::string id = A::identifier(announcement);
    auto* frame = new CardFrame(read, list_->parentWidget());
    frame->setObjectName(QStringLiteral("announcementCard"));
    auto* column = new QVBoxLayout(frame);
    const int pad = Theme::ipx(14);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(Theme::ipx(10));

    auto* top = new QHBoxLayout;
    top->setSpacing(Theme::ipx(8));
    if (!read) {
        auto* dot = new Dot(frame);
        top->addWidget(dot, 0, Qt::AlignTop);
        top->setAlignment(dot, Qt::AlignTop);
        dot->setContentsMargins(0, Theme::ipx(6), 0, 0);
    }
    auto* heading = new QVBoxLayout;
    heading->setSpacing(Theme::ipx(2));
    const Json* title = announcement.find("title");
    // A title that is missing or not a string gives an empty label, not an error.
    auto* titleLabel = makeLabel(title && title->isString() ? QString::fromStdString(*title->string()) : QString(),
                                 Theme::font(15, Theme::Weight::semibold), Theme::textPrimary(), frame);
    titleLabel->setWordWrap(true);
    heading->addWidget(titleLabel);
    heading->addWidget(makeLabel(QString::fromStdString(A::timestamp(announcement.find("published_at"))), Theme::font(11),
                                 Theme::textSecondary(), frame));
    top->addLayout(heading, 1);
    if (read) {
        auto* state = new QHBoxLayout;
        state->setSpacing(Theme::ipx(4));
        state->addWidget(symbolLabel(QStringLiteral("checkmark"), Theme::textSecondary(), 11, frame));
        state->addWidget(makeLabel(QStringLiteral("Read"), Theme::font(11), Theme::textSecondary(), frame));
        top->addLayout(state);
        top->setAlignment(state, Qt::AlignTop);
    } else {
        auto* unread = makeLabel(QStringLiteral("Unread"), Theme::font(11, Theme::Weight::semibold), Theme::orange(), frame);
        top->addWidget(unread, 0, Qt::AlignTop);
    }
    column->addLayout(top);

    // Empty when there is no usable address; the card then gets no picture widget and no gap for
    // one.
    const QString picture = AnnouncementFeed::pictureURL(announcement, QString::fromStdString(VantriEnv::origin()));
    if (!picture.isEmpty()) {
        auto* image = new CardPicture(frame);
        // The picture may arrive after a later render has removed this card, so the callback
        // checks that the widget still lives.
        QPointer<CardPicture> guard(image);
        WebImageLoader::shared().load(picture, image, [guard](const QImage& loaded) {
            if (guard) guard->setImage(loaded);
        });
        column->addWidget(image);
    }

    const Json* body = announcement.find("body");
    auto* text = new QLabel(frame);
    text->setObjectName(QStringLiteral("announcementBody"));
    text->setTextFormat(Qt::RichText);
    // Unlike the title, a body of another type is turned into text; only a missing or null one is
    // shown as empty.
    text->setText(bodyHtml(body && !body->isNull() ? JS::string(body) : std::string()));
    text->setWordWrap(true);
    text->setFont(Theme::font(13));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, Theme::textSecondary());
    text->setPalette(palette);
    // Links can be clicked, but the text itself cannot be selected.
    text->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The label must not open links itself: with this off it reports the click, and openLink()
    // decides what is opened.
    text->setOpenExternalLinks(false);
    connect(text, &QLabel::linkActivated, this, [](const QString& link) { openLink(link); });
    column->addWidget(text);

    if (!read) {
        // Asked of the feed at each render, so the busy text survives a rebuild of the cards while
        // the request is still under way.
        const bool marking = feed_.isMarking(id);
        auto* mark = new Button(marking ? QStringLiteral("Marking\u2026") : QStringLiteral("Mark as read"), Button::Kind::small, frame);
        mark->setObjectName(QStringLiteral("announcementMarkRead"));
        mark->setSmallStyle(false, true);
        mark->setEnabled(!marking);
        // The id is captured by value because the feed replaces its announcements with each reply.
        // The call reports a change before it returns, which renders the panel during this click.
        connect(mark, &QAbstractButton::clicked, this, [this, id] { feed_.markRead(id); });
        column->addWidget(mark, 0, Qt::AlignLeft);
    }
    return frame;
}

} // namespace kovra
