#pragma once
// The page kit's frame pieces: the glass surface and the surfaces built on it (card, panel, empty
// card), the pulsing skeleton, the page title, the scrolling content page and the placeholder of
// a page that does not exist yet.
#include <optional>

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

class QVariantAnimation;

namespace kovra {

class ArrowBackButton;

// A widget drawn on the glass surface, holding a vertical stack.
class GlassFrame : public QWidget {
    Q_OBJECT
public:
    GlassFrame(double radius, bool elevated, double padding, double spacing, QWidget* parent = nullptr);
    QVBoxLayout* stack() const { return stack_; }
    double radius() const { return radius_; }
    bool elevated() const { return elevated_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double radius_;
    bool elevated_;
    QVBoxLayout* stack_;
};

// The centred card of the onboarding and sync flows: padding 28, spacing 16, at most 460 wide.
class Card : public GlassFrame {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);
};

// A padded stack on an elevated glass surface with radius 16.
class Panel : public GlassFrame {
    Q_OBJECT
public:
    explicit Panel(double padding = 20, double spacing = 14, QWidget* parent = nullptr);
};

// An empty state: optional symbol, title, optional message.
class EmptyCard : public GlassFrame {
    Q_OBJECT
public:
    EmptyCard(const std::optional<QString>& icon, const QString& title, const std::optional<QString>& message,
              QWidget* parent = nullptr);
};

// The pulsing placeholder shown while data loads.
class Skeleton : public QWidget {
    Q_OBJECT
public:
    explicit Skeleton(double height, std::optional<double> width = std::nullopt, QWidget* parent = nullptr);
    double fillOpacity() const { return fill_; }
    bool pulsing() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double fill_ = 0.08;
    QVariantAnimation* pulse_;
};

// A page's heading: optional back arrow, optional orange eyebrow line, and the title.
class PageTitle : public QWidget {
    Q_OBJECT
public:
    PageTitle(const std::optional<QString>& eyebrow, const QString& title, QWidget* parent = nullptr);
    // Adds the back arrow; pressing it emits back().
    ArrowBackButton* addBackButton();
    QLabel* titleLabel() const { return title_; }

signals:
    void back();

private:
    QLabel* title_;
};

// A centred page column in a vertical scroll view: top padding 44, sides 32, bottom 48.
class ContentPage : public QScrollArea {
    Q_OBJECT
public:
    ContentPage(double maxWidth, bool centered, QWidget* parent = nullptr);
    // A centred page that fills `view` (which must have no layout yet): a screen's whole page.
    static ContentPage* fill(QWidget* view, double maxWidth);
    QVBoxLayout* content() const { return content_; }
    // Adds the title with its eyebrow and the back arrow under what the column holds.
    PageTitle* addTitle(const std::optional<QString>& eyebrow, const QString& title);
    QWidget* column() const { return column_; }

private:
    QWidget* column_;
    QVBoxLayout* content_;
};

// The placeholder of a path that has no page.
class PendingPage : public QWidget {
    Q_OBJECT
public:
    PendingPage(const QString& path, const QString& step, QWidget* parent = nullptr);
    static QString message(const QString& step);
};

// Makes a label of kit text: plain text only (server texts must never become markup).
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);
// Gives a label another text colour (a gain turning into a loss).
void setLabelColour(QLabel* label, const QColor& colour);
// A horizontal line one pixel high, across the width it is given.
QWidget* makeRule(const QColor& colour, QWidget* parent = nullptr);
// Empties a layout that each render fills anew. Its widgets leave the window at once (hidden and
// without a parent, so neither painting nor a search finds them) and are deleted on the next turn
// of the event loop: one of them may be sending the click being handled. Stretches and spacers
// go with their items.
void clearLayout(QLayout* layout);

} // namespace kovra
