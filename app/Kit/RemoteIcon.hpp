#pragma once
// A round icon of a given size from a data: URI, an app image name or a web address, with a
// fallback drawing while nothing can be shown.
#include <functional>
#include <optional>

#include <QImage>
#include <QWidget>

namespace kovra {

class RemoteIcon : public QWidget {
    Q_OBJECT
public:
    using Fallback = std::function<void(QPainter&, const QRectF&)>;

    explicit RemoteIcon(double size, QWidget* parent = nullptr);

    void setSource(const std::optional<QString>& source);
    void setFallback(Fallback fallback);
    // A letter centred on a tinted disc (the token rows' fallback).
    static Fallback letter(const QString& text, double fontSize, const QColor& background);

    // A circle stroked over the icon's edge.
    void setRing(const QColor& colour, double width);

    bool showsImage() const { return !image_.isNull(); }
    QImage image() const { return image_; }
    QSize sizeHint() const override;

signals:
    // The shown content changed (a download arrived or failed).
    void contentChanged();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double size_;
    std::optional<QString> source_;
    QImage image_;
    Fallback fallback_;
    int generation_ = 0;
    QColor ring_;
    double ringWidth_ = 0;
};

} // namespace kovra
