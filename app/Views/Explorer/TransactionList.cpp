/*
 * Shows a page of transactions as one painted table with a pager, or a single transaction as a
 * sheet of fields. The table has no widget per cell: Rows serves the texts, Header and Cells paint
 * them, and measures() supplies the fonts and distances for painting and sizing alike. The
 * constructor finds each column's natural width, and resizeEvent() spreads the real width over the
 * columns. Painting, hit testing and repainting of a link share linkRect(), so the text drawn is
 * the area that reacts. Mouse and keyboard both end in open(), which hands the address to the
 * caller's function.
 */
#include "Views/Explorer/TransactionList.hpp"

#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include <QAbstractTableModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QLayoutItem>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QtMath>
#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/RPKit.hpp"
#include "Kit/RichText.hpp"
#include "Kit/Theme.hpp"
#include "Views/Explorer/ExplorerKit.hpp"

namespace kovra {
namespace {

// The column order is fixed in several places that must agree: these indexes, the two arrays
// below, the texts in Rows::data() and the widths measured in the TransactionTable constructor.
constexpr int columns = 7;
constexpr int statusColumn = 4;
constexpr int linkColumn = 6;
// Read with fromLatin1(), so the headings have to stay within Latin-1.
constexpr const char* headings[] = {"Action", "Pool", "Network", "DEX", "Status", "Date", "TX Link"};
// Least widths before scaling; the constructor passes them through Theme::ipx(). A zero leaves the
// column to its heading and its texts.
constexpr double headingMinimum[] = {0, 0, 0, 0, 0, 180, 150};

// The table's measures, as its labels measure themselves.
struct Measures {
    // Members are initialised in the order they are declared, so the fonts must stay above the
    // metrics built from them.
    QFont text = Theme::font(13);
    QFont heading = Theme::font(11.5, Theme::Weight::semibold);
    QFont link = Theme::font(13, Theme::Weight::medium);
    QFontMetricsF textMetrics{text};
    QFontMetricsF linkMetrics{link};
    int pad = Theme::ipx(10);
    int spacing = Theme::ipx(16);
    double dot = Theme::px(7);
    int dotGap = Theme::ipx(6);

    // A label's width for one line of text: its text's box, whose width for a line without tabs
    // or spaces at its ends is its advance rounded up (far quicker to find than the box).
    static int width(const QFont& font, const QFontMetricsF& metrics, const QString& shown)
    {
        // The test for an empty text comes first because front() and back() need at least one
        // character. A plain text with an advance of 31.2 gives 32; an empty one, or one with a
        // break, a tab or a space at an end, takes the slower box below.
        const bool plain = !shown.isEmpty() && !shown.front().isSpace() && !shown.back().isSpace() && !shown.contains(QLatin1Char('\t')) &&
                           !shown.contains(QLatin1Char('\n')) && !shown.contains(QChar::LineSeparator);
        if (plain) return static_cast<int>(std::ceil(metrics.horizontalAdvance(shown)));
        return QFontMetrics(font).boundingRect(0, 0, 2000, 2000, Qt::AlignLeft, shown).width();
    }
    int textWidth(const QString& shown) const { return width(text, textMetrics, shown); }
    int headingWidth(const QString& shown) const { return width(heading, QFontMetricsF(heading), shown); }
    int linkWidth(const QString& shown) const { return static_cast<int>(std::ceil(linkMetrics.horizontalAdvance(shown))); }
    int linkHeight() const { return static_cast<int>(std::ceil(linkMetrics.height())); }
    int cellHeight() const { return QFontMetrics(text).boundingRect(0, 0, 2000, 2000, Qt::AlignLeft, QStringLiteral("x")).height() + 2 * pad; }
    int headingHeight() const { return QFontMetrics(heading).boundingRect(0, 0, 2000, 2000, Qt::AlignLeft, QStringLiteral("x")).height() + 2 * pad; }
};

// The measures at the present zoom (a zoom change builds the page again).
const Measures& measures()
{
    // One set is shared by all tables and replaced when the zoom differs from the one it was made
    // at. That frees the old set, so a reference must not be kept beyond the call that fetched it.
    // There is no lock: this is for the GUI thread.
    static double zoom = 0;
    static std::unique_ptr<Measures> shared;
    if (!shared || zoom != Theme::zoom()) {
        zoom = Theme::zoom();
        shared = std::make_unique<Measures>();
    }
    return *shared;
}

// Display, width and painting of a link all take its text from here, so the arrow is counted
// wherever it is drawn. A row without a link has the bare label.
QString linkText(const ExplorerTexts::Row& row) { return row.link.isEmpty() ? row.linkLabel : row.linkLabel + QStringLiteral(" \u2197"); }

// The 7-point status dot.
QPixmap dot(const QColor& colour, qreal ratio)
{
    const double side = measures().dot;
    // Sized in device pixels and rounded up so the edge is not cut: a side of 7 at a ratio of 1.5
    // is 10.5, so 11. With the ratio set before the painter starts, the drawing below is in
    // logical units.
    QPixmap picture(QSize(qCeil(side * ratio), qCeil(side * ratio)));
    picture.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, so it is cleared before the circle is drawn.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0, 0, side, side));
    return picture;
}

// A column of the grid of labels: as wide as its widest label at least, wider as the grid wants.
class ColumnItem : public QLayoutItem {
public:
    // Stands in for a column's labels when the grid computes widths. Its height is 0 because only
    // widths are read back.
    explicit ColumnItem(int width) : width_(width) {}
    QSize sizeHint() const override { return {width_, 0}; }
    QSize minimumSize() const override { return {width_, 0}; }
    QSize maximumSize() const override { return {QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX}; }
    Qt::Orientations expandingDirections() const override { return {}; }
    // A grid leaves empty items out of its sums, and the column would lose its width.
    bool isEmpty() const override { return false; }
    void setGeometry(const QRect& rect) override { geometry_ = rect; }
    QRect geometry() const override { return geometry_; }

private:
    int width_;
    QRect geometry_;
};

// Column widths as a grid layout of the labels gives them: each column at least its widest cell,
// the rest of the width shared by equal stretch.
std::vector<int> columnWidths(const std::vector<int>& natural, int width, int spacing)
{
    // The grid has no parent widget and lives for this call only; it owns the items added to it
    // and deletes them. Example: natural widths 50 and 170 in a width of 260 with spacing 10 leave
    // 250. Half of that, 125, is too little for the second column, so it keeps 170 and the first
    // gets 80.
    QGridLayout grid;
    grid.setContentsMargins(0, 0, 0, 0);
    grid.setHorizontalSpacing(spacing);
    grid.setVerticalSpacing(0);
    for (int c = 0; c < static_cast<int>(natural.size()); ++c) {
        grid.addItem(new ColumnItem(natural[static_cast<std::size_t>(c)]), 0, c, 1, 1, Qt::AlignLeft | Qt::AlignVCenter);
        grid.setColumnStretch(c, 1);
    }
    grid.setGeometry(QRect(0, 0, width, 0));
    std::vector<int> widths;
    // Reads the cell, not the item: a left-aligned item is given just its own width, while the
    // cell has the column's full share. The result excludes the spacing between columns.
    for (int c = 0; c < static_cast<int>(natural.size()); ++c) widths.push_back(grid.cellRect(0, c).width());
    return widths;
}

} // namespace

// A fixed, read-only page: the rows are moved in by the constructor and do not change afterwards,
// so the model sends no change signals. Another page needs another table.
class TransactionTable::Rows : public QAbstractTableModel {
public:
    Rows(std::vector<ExplorerTexts::Row> rows, QObject* parent) : QAbstractTableModel(parent), rows_(std::move(rows)) {}
    // Throws when the index is out of range, so callers check first or pass a row taken from a
    // valid index.
    const ExplorerTexts::Row& row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
    // Zero below a valid parent, as Qt expects of a flat table whose cells have no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : static_cast<int>(rows_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : columns; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) return {};
        const ExplorerTexts::Row& shown = row(index.row());
        switch (role) {
        case Qt::DisplayRole: {
            // In the order of the headings, as the column number indexes this list directly.
            const QString texts[] = {shown.action, shown.pool, shown.network, shown.dex, shown.status, shown.date, linkText(shown)};
            return texts[index.column()];
        }
        case Qt::ToolTipRole:
            if (index.column() == linkColumn && !shown.link.isEmpty()) return plainToolTip(shown.link);
            return {};
        case Qt::AccessibleDescriptionRole:
            if (index.column() == linkColumn && !shown.link.isEmpty()) return QStringLiteral("Link to %1").arg(shown.link);
            return {};
        default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns)
            return QString::fromLatin1(headings[section]);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    std::vector<ExplorerTexts::Row> rows_;
};

// The headings, drawn as the table's heading labels.
class TransactionTable::Header : public QHeaderView {
public:
    explicit Header(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
    {
        setSectionsClickable(false);
        setHighlightSections(false);
        // Sections cannot be dragged: their widths come from the table's resizeEvent(). The
        // minimum of 0 below keeps the style's own minimum from widening a narrow column.
        setSectionResizeMode(QHeaderView::Fixed);
        setMinimumSectionSize(0);
        viewport()->setAutoFillBackground(false);
    }
    // The height must match what TransactionTable::sizeHint() counts for the header, or the last
    // row would not fit.
    QSize sizeHint() const override { return {QHeaderView::sizeHint().width(), measures().headingHeight()}; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int section) const override
    {
        const Measures& m = measures();
        painter->setFont(m.heading);
        painter->setPen(Theme::textSecondary());
        painter->drawText(rect.adjusted(0, m.pad, 0, -m.pad), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(headings[section]));
    }
};

// A row: the divider over it, then its cells as labels in a grid draw them; the link in the
// link colour, dimmer while pressed.
class TransactionTable::Cells : public QStyledItemDelegate {
public:
    explicit Cells(TransactionTable* table) : QStyledItemDelegate(table), table_(table) {}
    // Each branch draws its kind of cell and leaves in `focus` the area its content covers, which
    // the keyboard ring at the end encloses.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const Measures& m = measures();
        const ExplorerTexts::Row& row = table_->rows_->row(index.row());
        painter->save();
        // The divider takes the top pixel of the row's height and the cell gets the rest: a row of
        // 37 leaves 36, and a padding of 10 leaves 16 for the text.
        painter->fillRect(QRect(option.rect.left(), option.rect.top(), option.rect.width(), 1), Theme::border());
        const QRect cell(option.rect.left(), option.rect.top() + 1, option.rect.width(), option.rect.height() - 1);
        const QRect inner = cell.adjusted(0, m.pad, 0, -m.pad);
        // Each text is cut at the edges of the label that would show it, as a label cuts its
        // glyphs' soft edges.
        const int labelWidth = cell.width() - (index.column() + 1 < columns ? m.spacing : 0);
        const auto draw = [painter](const QRect& label, const QRect& text, const QString& shown) {
            painter->save();
            painter->setClipRect(label);
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shown);
            painter->restore();
        };
        QRect focus;
        painter->setFont(m.text);
        painter->setPen(Theme::textPrimary());
        if (index.column() == statusColumn) {
            // Asked at each paint, since the ratio changes when the window moves to another
            // screen.
            const qreal ratio = table_->devicePixelRatioF();
            const QPixmap picture = dotFor(row.statusColor, ratio);
            const QSize side = picture.deviceIndependentSize().toSize();
            const QRect dotLabel(inner.topLeft(), QSize(side.width(), inner.height()));
            painter->drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignLeft | Qt::AlignVCenter, side, dotLabel), picture);
            // Dot, gap and text take the same three widths that the constructor adds up for this
            // column, so the status fits.
            const QRect text(inner.left() + side.width() + m.dotGap, inner.top(), m.textWidth(row.status), inner.height());
            draw(text, text, row.status);
            focus = dotLabel.united(text);
        } else if (index.column() == linkColumn && !row.link.isEmpty()) {
            // Rows without a link go to the last branch and are drawn in the ordinary font, just
            // as the constructor measures them.
            const QRect link = table_->linkRect(index.row());
            QColor ink = Theme::Pool::orange();
            ink.setAlphaF(table_->pressed_ == index.row() ? 0.7 : 1.0);
            painter->setPen(ink);
            painter->setFont(m.link);
            draw(link, link, linkText(row));
            focus = link;
        } else {
            const QString text = index.data(Qt::DisplayRole).toString();
            draw(QRect(cell.topLeft(), QSize(labelWidth, cell.height())), inner, text);
            focus = QRect(inner.topLeft(), QSize(m.textWidth(text), inner.height()));
        }
        // The cell the keyboard is on, while the table has the focus.
        if (option.state & QStyle::State_HasFocus && table_->hasFocus()) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(Theme::Pool::orange(), 1.5));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(focus).adjusted(-4, -3, 4, 3), 4, 4);
        }
        painter->restore();
    }
    // The width is left at 0 because resizeEvent() sets the columns without asking for hints.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, 1 + measures().cellHeight()}; }

private:
    // Draws a dot once for each colour and screen ratio, then reuses it. The zoom is not part of
    // the key, so the stored dots fit only while the table is made anew after a zoom change. The
    // map is mutable because painting is const.
    QPixmap dotFor(uint32_t colour, qreal ratio) const
    {
        const auto key = std::make_pair(colour, ratio);
        auto found = dots_.find(key);
        if (found == dots_.end()) found = dots_.emplace(key, dot(QColor::fromRgb(colour), ratio)).first;
        return found->second;
    }

    TransactionTable* table_;
    mutable std::map<std::pair<uint32_t, qreal>, QPixmap> dots_;
};

// The model and the delegate are children of the table and are destroyed with it. All measuring
// happens here, once, because the rows are fixed from now on.
TransactionTable::TransactionTable(const ExplorerTexts::Table& table, std::function<void(const QString&)> openLink, QWidget* parent)
    : QTableView(parent), rows_(new Rows(table.rows, this)), cells_(new Cells(this)), openLink_(std::move(openLink))
{
    setObjectName(QStringLiteral("explorerTransactions"));
    setHorizontalHeader(new Header(this));
    setModel(rows_);
    setItemDelegate(cells_);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(1 + measures().cellHeight());
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    // Cells cannot be selected, but clicks and arrows still move the current cell, which the Enter
    // key and the focus ring depend on.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves on past the table; the arrows move within it.
    setTabKeyNavigation(false);
    // The view does not scroll itself to the current cell; currentChanged() scrolls the
    // surrounding page instead.
    setAutoScroll(false);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Without tracking, moves would arrive only while a button is held, and the hand cursor would
    // not appear over a link.
    viewport()->setMouseTracking(true);
    // The fixed height makes a layout use sizeHint() exactly, so all rows show and the page does
    // the scrolling.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Transactions"));

    const Measures& m = measures();
    // Each column starts at its heading or its least width, whichever is larger, and the rows can
    // only widen it. At a scale of 1, a Date heading 30 wide starts at 180, and a date text of 195
    // raises it to 195.
    natural_.assign(columns, 0);
    for (int c = 0; c < columns; ++c)
        natural_[static_cast<std::size_t>(c)] =
            std::max(m.headingWidth(QString::fromLatin1(headings[c])), Theme::ipx(headingMinimum[c]));
    // Only the width matters here, not the colour. It goes through the same rounding as in
    // paint(), so the sum for the status column agrees with what is drawn.
    const int dotWidth = dot(Qt::black, devicePixelRatioF()).deviceIndependentSize().toSize().width();
    // A page repeats most of its texts (actions, networks, statuses): each is measured once.
    QHash<QString, int> textWidths;
    const auto textWidth = [&](const QString& shown) {
        auto found = textWidths.constFind(shown);
        if (found == textWidths.constEnd()) found = textWidths.insert(shown, m.textWidth(shown));
        return *found;
    };
    const auto widen = [this](int column, int width) {
        int& natural = natural_[static_cast<std::size_t>(column)];
        natural = std::max(natural, width);
    };
    for (const ExplorerTexts::Row& row : table.rows) {
        const QString* texts[] = {&row.action, &row.pool, &row.network, &row.dex};
        for (int c = 0; c < 4; ++c) widen(c, textWidth(*texts[c]));
        widen(statusColumn, dotWidth + m.dotGap + textWidth(row.status));
        widen(5, textWidth(row.date));
        // The link font and the ordinary font differ in width, so the choice here has to follow
        // the one in paint().
        widen(linkColumn, row.link.isEmpty() ? textWidth(row.linkLabel) : m.linkWidth(linkText(row)));
    }
}

TransactionTable::~TransactionTable() = default;

// The natural widths plus the gaps between columns, six for seven columns, and the header plus
// each row with its divider. A header of 34 and ten rows of 37 make 404.
QSize TransactionTable::sizeHint() const
{
    int width = measures().spacing * (columns - 1);
    for (int natural : natural_) width += natural;
    return {width, measures().headingHeight() + rows_->rowCount() * (1 + measures().cellHeight())};
}

// The full size is also the minimum: with scroll bars off, a smaller table would cut off cells
// that nothing could bring into view.
QSize TransactionTable::minimumSizeHint() const { return sizeHint(); }

// Each section but the last also takes the gap after it, so the sections touch while the texts
// stay apart: a column of 80 with a spacing of 16 becomes 96. With no frame and no scroll bars,
// the widget's width is the width available to the columns.
void TransactionTable::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    const std::vector<int> widths = columnWidths(natural_, width(), measures().spacing);
    for (int c = 0; c < columns; ++c)
        setColumnWidth(c, widths[static_cast<std::size_t>(c)] + (c + 1 < columns ? measures().spacing : 0));
}

// The link text's box in viewport coordinates, centred in the cell below the divider: a text 17
// high in a cell of 36 starts 9 down. An unknown row or one without a link gives an empty
// rectangle, which contains no point, so callers can use the result unchecked.
QRect TransactionTable::linkRect(int row) const
{
    if (row < 0 || row >= rows_->rowCount() || rows_->row(row).link.isEmpty()) return {};
    const Measures& m = measures();
    const QRect cell = visualRect(rows_->index(row, linkColumn)).adjusted(0, 1, 0, 0);
    const QSize size(m.linkWidth(linkText(rows_->row(row))), m.linkHeight());
    return {QPoint(cell.left(), cell.top() + (cell.height() - size.height()) / 2), size};
}

// The row whose link text lies under the point, or -1. Being in the link column is not enough: the
// blank space beside the text does not count.
int TransactionTable::linkAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    return index.isValid() && index.column() == linkColumn && linkRect(index.row()).contains(point) ? index.row() : -1;
}

// The shared end of mouse and keyboard opening. A row out of range, a row without a link or an
// absent function makes it do nothing.
void TransactionTable::open(int row) const
{
    if (row < 0 || row >= rows_->rowCount() || rows_->row(row).link.isEmpty() || !openLink_) return;
    openLink_(rows_->row(row).link);
}

// Takes -1 for no pressed link. It repaints just the link that loses the state and the one that
// gains it, and nothing when the row is unchanged, as on most moves of the pointer.
void TransactionTable::setPressed(int row)
{
    if (pressed_ == row) return;
    const int was = std::exchange(pressed_, row);
    for (int changed : {was, row})
        if (changed >= 0) viewport()->update(linkRect(changed));
}

// Enter opens the link only when the current cell holds one. Other keys, and Enter elsewhere, go
// to the base class, which moves the current cell with the arrows.
void TransactionTable::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && current.isValid() && current.column() == linkColumn &&
        !rows_->row(current.row()).link.isEmpty()) {
        open(current.row());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// The base class goes first and makes the cell under the pointer current. A press beside a link
// sets -1, so its release opens nothing.
void TransactionTable::mousePressEvent(QMouseEvent* event)
{
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) setPressed(linkAt(event->position().toPoint()));
}

// Sliding off a pressed link drops the press for good: after a press on row 3 and a move away the
// state is -1, and on coming back 3 no longer equals it, so the link stays unpressed.
void TransactionTable::mouseMoveEvent(QMouseEvent* event)
{
    QTableView::mouseMoveEvent(event);
    const int over = linkAt(event->position().toPoint());
    if (over >= 0) viewport()->setCursor(Qt::PointingHandCursor);
    else viewport()->unsetCursor();
    // As a button: pressed while the pointer stays on it.
    if (pressed_ >= 0 || (event->buttons() & Qt::LeftButton)) setPressed(event->buttons() & Qt::LeftButton && over == pressed_ ? over : -1);
}

void TransactionTable::mouseReleaseEvent(QMouseEvent* event)
{
    // Kept before the state is cleared, as the test below needs it. The link opens only if the
    // release lands on the row that was pressed, and last of all, when the base class is done with
    // the event.
    const int pressed = pressed_;
    setPressed(-1);
    QTableView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && pressed >= 0 && linkAt(event->position().toPoint()) == pressed) open(pressed);
}

void TransactionTable::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // The table is as tall as its rows: the page around it scrolls to the cell the keyboard is on.
    if (!current.isValid() || !hasFocus()) return;
    // Climbs to the nearest enclosing scroll area that has a widget and stops there; without one,
    // nothing scrolls.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(up);
        if (!area || !area->widget()) continue;
        const QRect cell = visualRect(current);
        // ensureVisible() expects a point in the scrolled widget's coordinates. Half the cell plus
        // 8 as margins brings the whole cell into view: a cell of 150 by 37 gives 83 and 26.
        const QPoint centre = viewport()->mapTo(area->widget(), cell.center());
        area->ensureVisible(centre.x(), centre.y(), cell.width() / 2 + 8, cell.height() / 2 + 8);
        break;
    }
}

// An empty page gets its message alone, with neither table nor pager. Otherwise the two callbacks
// are moved on, the link function to the table and the page function to the pager.
TransactionList::TransactionList(const ExplorerTexts::Table& table, std::function<void(int64_t)> onPage,
                                 std::function<void(const QString&)> openLink, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(10));
    if (table.rows.empty()) {
        column->addWidget(emptyState({}, table.emptyMessage, this));
        return;
    }
    table_ = new TransactionTable(table, std::move(openLink), this);
    column->addWidget(table_);
    pager_ = new Pager(table.page, table.totalPages, std::move(onPage), this);
    column->addWidget(pager_);
}

// Lays out one transaction as labelled fields in a fixed width, with the hash in a fixed-pitch
// font. The link button is made only when the sheet has a link; `openLink` is then called without
// a check, so it must hold a function.
TransactionSheet::TransactionSheet(const ExplorerTexts::Sheet& sheet, std::function<void(const QString&)> openLink,
                                   QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("explorerTransactionSheet"));
    setFixedWidth(Theme::ipx(480));
    auto* column = new QVBoxLayout(this);
    const int pad = Theme::ipx(24);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(Theme::ipx(14));
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(Theme::ipx(2));
    titles->addWidget(makeLabel(QStringLiteral("Transaction Detail"), Theme::font(18, Theme::Weight::bold),
                                Theme::textPrimary(), this));
    titles->addWidget(makeLabel(QStringLiteral("Duvorivad Explorer lookup"), Theme::font(12.5), Theme::textSecondary(), this));
    header->addLayout(titles);
    header->addStretch(1);
    auto* close = new RPSymbolButton(QStringLiteral("xmark"), 14, false, QStringLiteral("Close"), this);
    close_ = close;
    header->addWidget(close, 0, Qt::AlignVCenter);
    column->addLayout(header);
    auto* fields = new QVBoxLayout;
    fields->setSpacing(Theme::ipx(10));
    const struct {
        const char* label;
        QString value;
        bool fixedPitch;
    } rows[] = {
        {"Status", sheet.status, false},       {"Chain", sheet.chain, false},
        {"Action", sheet.action, false},       {"Submitted", sheet.submitted, false},
        {"Confirmed", sheet.confirmed, false}, {"Transaction Hash", sheet.hash, true},
    };
    for (const auto& row : rows) fields->addWidget(kovra::metric(QString::fromLatin1(row.label), row.value, this, row.fixedPitch));
    column->addLayout(fields);
    if (!sheet.link.isEmpty()) {
        auto* link = new RPLinkButton(QStringLiteral("Open transaction \u2197"), this);
        link_ = link;
        link->setToolTip(plainToolTip(sheet.link));
        // Copied because `sheet` is a reference that may be gone by the time of the click.
        const QString address = sheet.link;
        connect(link, &QAbstractButton::clicked, this, [openLink, address] { openLink(address); });
        column->addWidget(link, 0, Qt::AlignLeft);
    }
    // The button just emits closed(); the sheet does not hide or delete itself, so its owner has
    // to act on the signal.
    connect(close, &QAbstractButton::clicked, this, &TransactionSheet::closed);
}

// Fills the whole sheet with the theme's background, on which the child widgets then paint
// themselves.
void TransactionSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::background());
}

} // namespace kovra
