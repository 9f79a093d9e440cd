#pragma once
// A navigation entry: symbol, label and an optional badge on a row that is highlighted while
// its destination is current. The sidebar and the section layouts use it in two sizes.
#include <optional>

#include <QAbstractButton>
#include <QColor>

namespace kovra {

class NavRow : public QAbstractButton {
    Q_OBJECT
public:
    enum class Size { sidebar, section };
    struct Badge {
        QString text;
        QColor colour;
        bool operator==(const Badge&) const = default;
    };

    NavRow(const QString& symbol, const QString& label, Size size, QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    std::optional<Badge> badge() const { return badge_; }
    void setBadge(const std::optional<Badge>& badge);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QString symbol_;
    Size size_;
    bool selected_ = false;
    bool hovered_ = false;
    std::optional<Badge> badge_;
};

} // namespace kovra
