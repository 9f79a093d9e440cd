#pragma once
// The market's screen kit, so every market page has one look in the theme's market colours: the
// capsule button, the round icon button, the page frame, card, banner, notice, note, pill,
// label-and-value row, the table with dimmed rows, and the amount field with its numeric filter.
// Nothing here loads data or keeps state beyond what it draws.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QWidget>

#include "Kit/PageKit.hpp"
#include "Kit/Spinner.hpp"
#include "Views/Market/P2PRules.hpp"

class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace kovra {

// A capsule button: orange with dark ink (primary) or glass with a hairline, full size or
// compact, with an optional symbol before its text; while busy a small turning ring stands in
// for the symbol. Drawn at 45 % while disabled.
class P2PButton : public QAbstractButton {
    Q_OBJECT
public:
    P2PButton(const QString& text, bool primary, bool compact, const QString& symbol = {}, QWidget* parent = nullptr);
    // A primary button as wide as its row: a page's one action.
    static P2PButton* wide(const QString& text, QWidget* parent);
    bool primary() const { return primary_; }
    void setBusy(bool busy, const QString& text);
    bool busy() const { return busy_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool primary_;
    bool compact_;
    QString symbol_;
    bool busy_ = false;
};

// A 38-point glass circle with a symbol; named for accessibility; its symbol turns once every
// 0.9 s while spinning and it could be seen.
class P2PIconButton : public QAbstractButton {
    Q_OBJECT
public:
    P2PIconButton(const QString& symbol, const QString& label, QWidget* parent = nullptr);
    void setSpinning(bool spinning);
    bool spinning() const { return spinning_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol_;
    bool spinning_ = false;
    SpinnerTurn* turn_;
};

// The indeterminate progress sign: the kit spinner in the market's thinner, grey ring.
class P2PSpinner : public Spinner {
    Q_OBJECT
public:
    explicit P2PSpinner(double size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A market page: the back button, the title with its subtitle (none when empty) and the actions
// at the right, which wrap onto more rows where the page is too narrow for them in one, over the
// content; 44 points from the top in a column of at most `maxWidth`. It
// scrolls, except for a picture (Kit::isSnapshot), where the column starts at the top and the
// page never scrolls.
class P2PPage : public QWidget {
    Q_OBJECT
public:
    P2PPage(const QString& title, const QString& subtitle, double maxWidth, QWidget* parent = nullptr);
    void setSubtitle(const QString& subtitle);
    QLayout* actions() const { return actions_; }
    QVBoxLayout* content() const { return content_; }
    P2PIconButton* backButton() const { return back_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    bool scrolls() const { return scrolls_; }

signals:
    void back();

private:
    P2PIconButton* back_;
    QLabel* subtitle_;
    QLayout* actions_;
    QVBoxLayout* content_;
    bool scrolls_;
};

// Content stacked at the top (spacing 10, padding 18) on the elevated glass surface, radius 16;
// never taller than its content, never shorter than its wrapped texts need at its width.
class P2PCard : public GlassFrame {
    Q_OBJECT
public:
    explicit P2PCard(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// A box around a row of wrapping text that asks for the height its text takes at its real width,
// not at the narrow width a word-wrapped label guesses before it is laid out (which left the
// box taller than its text, with the text sunk below its symbol).
class P2PTextBox : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// A tinted, outlined box with the warning symbol beside the first line of a wrapping styled text.
class P2PBanner : public P2PTextBox {
    Q_OBJECT
public:
    enum class Tone { info, warn, error };
    P2PBanner(Tone tone, const P2PRuns& text, QWidget* parent = nullptr);
    Tone tone() const { return tone_; }
    QLabel* text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Tone tone_;
    QLabel* text_;
};

// A success (green, tick) or problem (light red, warning) line on a faint tint.
class P2PNotice : public P2PTextBox {
    Q_OBJECT
public:
    P2PNotice(bool ok, const QString& text, QWidget* parent = nullptr);
    bool ok() const { return ok_; }
    QLabel* text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool ok_;
    QLabel* text_;
};

// A centred message with 28 points around it, red when it reports an error.
class P2PNote : public QLabel {
    Q_OBJECT
public:
    P2PNote(const QString& text, bool error, QWidget* parent = nullptr);
    bool error() const { return error_; }

private:
    bool error_;
};

// A small capsule label of a kind.
class P2PPill : public QWidget {
    Q_OBJECT
public:
    enum class Kind { a, b, small, open, closed };
    P2PPill(const QString& text, Kind kind, QWidget* parent = nullptr);
    QString text() const { return text_; }
    Kind kind() const { return kind_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    Kind kind_;
};

// A label at the left and its value at the right; a total has a rule above it and larger type.
class P2PRow : public QWidget {
    Q_OBJECT
public:
    P2PRow(const QString& label, const QString& value, bool total, bool error, QWidget* parent = nullptr);
    QLabel* label() const { return label_; }
    QLabel* value() const { return value_; }

private:
    QLabel* label_;
    QLabel* value_;
};

// A grid of headers and rows under a rule, a faint rule under each row; a column with a header
// stretches, one without stays as narrow as its cells. Rows whose `dim` entry is true are drawn
// at 55 %; rows beyond the list are not dimmed.
//
// A table of keyed rows (a book whose load brings the same offers again, or one changed) keeps
// its rows' cells: setKeys() asks `update` to show a kept key's new record in its cells, has
// `make` make the cells of a new key or of one `update` refuses, drops the cells of a gone key,
// and lays the grid out again only when the rows' order changed.
class P2PTable : public QWidget {
    Q_OBJECT
public:
    using Cells = std::vector<QWidget*>;
    using MakeRow = std::function<Cells(int index)>;
    using UpdateRow = std::function<bool(const Cells& cells, int index)>;

    P2PTable(const QStringList& headers, const std::vector<std::vector<QWidget*>>& rows, const std::vector<bool>& dim,
             QWidget* parent = nullptr);
    P2PTable(const QStringList& headers, MakeRow make, UpdateRow update, QWidget* parent = nullptr);
    ~P2PTable() override;
    // The keys of the rows now, in order (row `index` of make and update is a key's place here).
    // Tells whether any row was made, moved or removed; when not, every row kept its cells.
    bool setKeys(const std::vector<QString>& keys);

    int rowCount() const { return static_cast<int>(cells_.size()); }
    QWidget* cell(int row, int column) const { return cells_.at(row).at(column); }
    bool dimmed(int row) const;
    QStringList headers() const { return headers_; }
    // How many times the whole grid was placed (rows made, moved or gone, a column or a row that
    // changed its measure); a cell whose new text leaves every column and row as it was is placed
    // alone.
    int gridPasses() const { return gridPasses_; }

    // As a widget answers from the layout it has: the grid's measures, a wrapped cell's height too.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Placed;
    class BandItem;

    // Takes a row's cells into the table; gives the rule that goes under them.
    QWidget* adopt(Cells& cells, bool dimmed);
    void lay();
    // Puts each row in its band: a row's cells are the children of a band of up to `bandRows`
    // rows, not of the table, because Qt walks a widget's later siblings for every one of them it
    // paints, which a book of thousands of cells side by side would make quadratic.
    void band();
    // Gives each band the lines of its rows, then puts the cells where the grid placed them.
    void placeBands();
    // Places the whole grid at the table's size.
    void placeAll();
    // A cell asked to be placed again: only it moves where its column and row keep their measures.
    void refit();

    QStringList headers_;
    std::vector<QWidget*> header_; // the header's labels, then its rule
    std::vector<std::vector<QWidget*>> cells_;
    std::vector<QWidget*> rules_;
    std::vector<QString> keys_;
    std::vector<bool> dim_;
    MakeRow make_;
    UpdateRow update_;
    // The grid places the cells as a layout of this widget would, but is not this widget's layout:
    // a cell that changes asks the table (refit), not the grid, so one text does not measure and
    // place every other cell again.
    std::unique_ptr<QGridLayout> grid_;
    std::vector<Placed> placed_;
    std::vector<QWidget*> bands_;
    bool holding_ = false; // the grid is being placed: the cells wait for their bands
    QSize hint_, least_; // the grid's measures when last placed
    int gridPasses_ = 0;
};

// A plain text field on a rounded glass box with an optional suffix; every edit passes through
// the numeric filter before it is kept.
class P2PInput : public QWidget {
    Q_OBJECT
public:
    P2PInput(const QString& placeholder, const QString& suffix, bool error, QWidget* parent = nullptr);
    QLineEdit* edit() const { return edit_; }
    QString text() const;
    void setText(const QString& text);
    bool error() const { return error_; }
    void setError(bool error);

signals:
    void edited(const QString& text);
    void submitted();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLineEdit* edit_;
    bool error_;
};

// What a signature signs, each field's name over its value: a nonce or an address takes the
// whole width, so it reads in one line instead of running into its name.
QWidget* p2pSignedLinesBlock(const std::vector<P2PSignedLine>& lines, QWidget* parent);

// A label of kit text that wraps and is never cut.
QLabel* p2pWrapped(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);
// Lets a word-wrapped label take all the width its row gives while its height still follows that
// width (a plain new size policy would drop the height-for-width that word wrap sets, and the
// label would keep the height of its first guess: cut when narrower, a blank band when wider).
void p2pWrapWide(QLabel* label);
// `hint` with the height that the widget's wrapped content takes at the widget's present width,
// once it has one: the size hint of a box whose height follows its width.
QSize p2pHintAtWidth(const QWidget& widget, QSize hint);

} // namespace kovra
