#pragma once
// A portal page's heading: the eyebrow in capitals (orange, 11 points, tracked), the title
// (30 points bold) and, when given, the subtitle (14 points, secondary) — an empty subtitle still
// takes its line.
#include <optional>

#include <QString>
#include <QWidget>

class QLabel;

namespace kovra {

class VantriHero : public QWidget {
    Q_OBJECT
public:
    VantriHero(const QString& eyebrow, const QString& title, const std::optional<QString>& subtitle,
               QWidget* parent = nullptr);

    QLabel* eyebrowLabel() const { return eyebrow_; }
    QLabel* titleLabel() const { return title_; }
    // nullptr without a subtitle.
    QLabel* subtitleLabel() const { return subtitle_; }

private:
    QLabel* eyebrow_;
    QLabel* title_;
    QLabel* subtitle_ = nullptr;
};

} // namespace kovra
