#pragma once
// The building blocks the explorer's panels share: summary cards in a row, titled sections, the
// centred empty message, a label above a one-line value, the status panel of a page that cannot
// be used, the previous/next pager and the bar sparkline of a 30-day history. Every text they
// show is plain text.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QWidget>

#include "Kit/PageKit.hpp"
#include "Kit/RichText.hpp"

class QHBoxLayout;
class QVBoxLayout;

namespace kovra {

class Button;

// A summary card: the title, the value at 26 points bold (green when positive) and an optional
// line under it, on the elevated glass surface.
class StatCard : public GlassFrame {
    Q_OBJECT
public:
    StatCard(const QString& title, const QString& value, const std::optional<QString>& sub, bool positive,
             QWidget* parent = nullptr);
    QLabel* value() const { return value_; }
    QLabel* sub() const { return sub_; }

private:
    QLabel* value_;
    QLabel* sub_ = nullptr;
};

// A row of summary cards, 14 points apart, all as tall as the tallest.
QHBoxLayout* statRow();

// A titled card: the title (and a copy line when not empty), an optional trailing text at the
// right of the header, and the content below, on the elevated glass surface.
class Section : public GlassFrame {
    Q_OBJECT
public:
    Section(const QString& title, const QString& copy, const std::optional<QString>& trailing, QWidget* parent = nullptr);
    void setTrailing(const QString& text);
    QLabel* trailing() const { return trailing_; }
    // Where the content goes.
    QVBoxLayout* content() const { return content_; }

private:
    QLabel* trailing_ = nullptr;
    QVBoxLayout* content_;
};

// A centred message standing in for missing content: the title (only when not empty) above the
// message.
QWidget* emptyState(const QString& title, const QString& message, QWidget* parent = nullptr);

// A 1-point line in the border colour across a table, between two rows.
QWidget* dividerLine(QWidget* parent);

// A label above a one-line value that shortens in the middle when too long; hashes and addresses
// in the fixed-pitch face.
QWidget* metric(const QString& label, const QString& value, QWidget* parent = nullptr, bool fixedPitch = false);

// The panel of a page that cannot be used: the symbol, the title and the message, centred.
class StatusPanel : public QWidget {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& message);
    QLabel* title() const { return title_; }
    QLabel* message() const { return message_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* title_;
    QLabel* message_;
};

// "Previous", "Page p of t", "Next" under a paged list; nothing below two pages. It never changes
// its page itself: it asks for another through `onChange`.
class Pager : public QWidget {
    Q_OBJECT
public:
    Pager(int64_t page, int64_t total, std::function<void(int64_t)> onChange, QWidget* parent = nullptr);
    Button* previous() const { return previous_; }
    Button* next() const { return next_; }
    QLabel* label() const { return label_; }

private:
    Button* previous_ = nullptr;
    Button* next_ = nullptr;
    QLabel* label_ = nullptr;
};

// A bar chart of a series, oldest first: each bar's height in percent of the chart, at least 8,
// against the larger of 1 and the largest value.
std::vector<double> sparklineHeights(const std::vector<double>& values);

// The bars in the portal orange, 90 points high; "No chart data available." for fewer than two
// values.
class Sparkline : public QWidget {
    Q_OBJECT
public:
    explicit Sparkline(std::vector<double> values, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool hasChart() const { return values_.size() >= 2; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<double> values_;
};

// A card of a detail: the title at 14 points semibold with the subtitle at the right, then the
// content; white at 3 % in a rounded rectangle with the border line.
class DetailCard : public QWidget {
    Q_OBJECT
public:
    DetailCard(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    QLabel* subtitle() const { return subtitle_; }
    QVBoxLayout* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* subtitle_;
    QVBoxLayout* content_;
};

// A button without chrome whose whole rectangle takes the click: white at 3 % in a rounded
// rectangle, outlined in the border colour, or in the portal orange while `outlined`, or not at
// all when `outline` is false. Its content is laid out in `content()`.
class CardButton : public QAbstractButton {
    Q_OBJECT
public:
    CardButton(double radius, double padding, bool outline, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return content_; }
    void setOutlined(bool outlined);
    bool outlined() const { return outlined_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double radius_;
    bool outline_;
    bool outlined_ = false;
    QVBoxLayout* content_;
};

// Lays its items out in as many equal columns as `ExplorerPanels::gridColumns` gives for the
// width, row by row, each row as tall as its tallest item.
class ColumnGridLayout : public QLayout {
public:
    ColumnGridLayout(double minimum, double spacing, QWidget* parent = nullptr);
    ~ColumnGridLayout() override;
    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    int columns(int width) const;

private:
    int place(const QRect& rect, bool apply) const;

    double minimum_;
    double spacing_;
    std::vector<QLayoutItem*> items_;
};

} // namespace kovra
