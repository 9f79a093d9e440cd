#pragma once
// The deposit screens' small shared pieces: a token mark drawn as a letter on a coloured disc (no
// remote icon), the asset mark (the token's disc with its network's small disc at the lower
// right), and the rounded frame the deposit and withdrawal cards sit in.
#include <QColor>
#include <QString>
#include <QWidget>

#include "Vantri/VantriNewPositionCatalogue.hpp"

class QPainter;

namespace kovra {

class DepositGlyph : public QWidget {
    Q_OBJECT
public:
    // `color` is a portal colour token; `size` the side of the square slot in points.
    DepositGlyph(const QString& color, const QString& letter, double size, QWidget* parent = nullptr);
    QString letter() const { return letter_; }
    QColor discColour() const { return colour_; }
    QSize sizeHint() const override;
    // Draws the glyph into the square `slot`.
    static void paint(QPainter& painter, const QRectF& slot, const QColor& colour, const QString& letter);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor colour_;
    QString letter_;
    double size_;
};

class StackedGlyphs : public QWidget {
    Q_OBJECT
public:
    StackedGlyphs(const VantriNewPosition::Asset& asset, bool big, const QColor& ring, QWidget* parent = nullptr);
    // The first character as stored, "?" for an empty text.
    static QString letterOf(const std::string& text);
    QString tokenLetter() const { return token_; }
    QString networkLetter() const { return network_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor tokenColour_, networkColour_, ring_;
    QString token_, network_;
    bool big_;
};

// A rounded box: `fill` under the content, outlined 1 point in `outline`. The content's own
// margins are the caller's.
class DepositCard : public QWidget {
    Q_OBJECT
public:
    DepositCard(double radius, const QColor& fill, const QColor& outline, QWidget* parent = nullptr);
    // The portal surface outlined in the portal line, as the deposit cards wear it.
    explicit DepositCard(double radius, QWidget* parent = nullptr);
    void setColours(const QColor& fill, const QColor& outline);

protected:
    void paintEvent(QPaintEvent*) override;
    // The box itself, for a card that paints more over it.
    void paintBox(QPainter& painter) const;

private:
    double radius_;
    QColor fill_, outline_;
};

} // namespace kovra
