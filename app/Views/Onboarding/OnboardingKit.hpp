#pragma once
// Small pieces shared by the onboarding screens: the "Back" link at the top of every step, the
// labels with a leading symbol, the step badge, the centred card column, and the in-window alert.
#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QWidget>

namespace kovra {

class Card;

// "Back" with a chevron, 13 pt, secondary text colour.
class BackButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit BackButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// A symbol before a text, in one colour (rule lines, warnings, notices).
class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(const QString& symbol, const QString& text, const QFont& font, const QColor& colour,
                bool wrap = false, QWidget* parent = nullptr);
    void set(const QString& symbol, const QString& text, const QColor& colour);
    QString text() const;

private:
    QLabel* icon_;
    QLabel* text_;
    QFont font_;
};

// The capsule "Step n of m".
class StepBadge : public QLabel {
    Q_OBJECT
public:
    explicit StepBadge(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A page that centres a card (or any column) in the window and scrolls when it is taller. The
// column is centred when the page first shows, when the window's size changes and on recentre()
// (a new step); in between its top edge stays where it is while its content grows or shrinks (a
// helper text appearing), so nothing above the change moves under the pointer.
class CentredPage : public QScrollArea {
    Q_OBJECT
public:
    // `margin` and `topMargin` in unzoomed points: the room kept around the column.
    explicit CentredPage(QWidget* column, QWidget* parent = nullptr, double margin = 32, double topMargin = 32);
    QWidget* column() const { return column_; }
    // Centres the column afresh at its present height.
    void recentre();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();

    QWidget* column_;
    int margin_;
    int topMargin_;
    int top_ = -1;   // the column's top edge; none until it is first placed
    QSize placedIn_; // the page's size when the column was centred
};

CentredPage* centredPage(QWidget* column, QWidget* parent = nullptr);

// Wrapping label of kit text.
QLabel* wrappedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);

// The body of an alert: title, message (plain text) and an OK button that emits done(); with an
// action title also that button, which emits action().
class AlertCard : public QWidget {
    Q_OBJECT
public:
    AlertCard(const QString& title, const QString& message, const QString& actionTitle = {}, QWidget* parent = nullptr);
    QAbstractButton* okButton() const { return ok_; }
    // None without an action title.
    QAbstractButton* actionButton() const { return action_; }

signals:
    void done();
    void action();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QAbstractButton* ok_;
    QAbstractButton* action_ = nullptr;
};

} // namespace kovra
