#pragma once
// The release-pool programme's small page kit: the card, the page scaffold, the pill and link
// buttons, the network logo, the error row with its Retry, and the total row with "View All".
// Nothing here loads data or keeps state beyond what it draws.
#include <QAbstractButton>
#include <QPainterPath>
#include <QString>
#include <QWidget>

#include "Kit/PageKit.hpp"

class QHBoxLayout;
class QLabel;

namespace kovra {

class Button;

// Content in a column (spacing 12) on the elevated glass surface, radius 16. With `fill` it takes
// the height it is offered, else it is as tall as its content.
class RPCard : public GlassFrame {
    Q_OBJECT
public:
    RPCard(double padding, bool fill, QWidget* parent = nullptr);
};

// The programme's page: a header row (spacing 14) over the content (spacing 18), 44 points from
// the top, in the page column of at most 1180 points, scrolling. A `snapshot` page (pictures) does
// not scroll: its column takes the page's height with the content from the top.
class RPPage : public ContentPage {
    Q_OBJECT
public:
    explicit RPPage(bool snapshot = false, QWidget* parent = nullptr);
    QHBoxLayout* header() const { return header_; }
    bool snapshot() const { return snapshot_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QHBoxLayout* header_;
    bool snapshot_;
};

// A capsule button of the programme's pages: orange with dark ink, or (light) a faint orange
// capsule with a hairline and the primary text colour.
class RPPillButton : public QAbstractButton {
    Q_OBJECT
public:
    RPPillButton(const QString& text, const QString& symbol, bool light, QWidget* parent = nullptr);
    bool light() const { return light_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol_;
    bool light_;
};

// A link in orange, 13 points medium, without a frame; dimmed while pressed.
class RPLinkButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RPLinkButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// A plain button showing a symbol only, named for accessibility.
class RPSymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    RPSymbolButton(const QString& symbol, double size, bool heavy, const QString& name, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol_;
    double size_;
    bool heavy_;
};

// The Ulvar network's mark, drawn on its 576-unit grid at `size` points.
class UlvarLogo : public QWidget {
    Q_OBJECT
public:
    explicit UlvarLogo(double size, QWidget* parent = nullptr);
    // The stroked curve of the mark (the circles are drawn over it), scaled to `size`.
    static QPainterPath curve(double size);
    static void paint(QPainter& painter, double size);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double size_;
};

// A failure sentence in red with a Retry button at the far end.
class RPErrorRow : public QWidget {
    Q_OBJECT
public:
    explicit RPErrorRow(const QString& message, QWidget* parent = nullptr);
    QLabel* message() const { return message_; }
    Button* retryButton() const { return retry_; }

signals:
    void retry();

private:
    QLabel* message_;
    Button* retry_;
};

// A programme total: the tone's tile, the label over the figure, and "View All".
class TotalRow : public QWidget {
    Q_OBJECT
public:
    TotalRow(const QString& tone, const QString& label, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QLabel* value() const { return value_; }
    RPLinkButton* viewAllButton() const { return viewAll_; }

signals:
    void viewAll();

private:
    QLabel* value_;
    RPLinkButton* viewAll_;
};

} // namespace kovra
