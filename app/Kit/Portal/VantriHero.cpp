/*
 * Stacks a page heading from two or three labels, 6 points apart, and gives each an object name by
 * which it can be found. The title and subtitle wrap in a narrow column, while the eyebrow is
 * turned into capitals here, so callers pass it in ordinary case.
 */
#include "Kit/Portal/VantriHero.hpp"

#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

VantriHero::VantriHero(const QString& eyebrow, const QString& title, const std::optional<QString>& subtitle,
                       QWidget* parent)
    : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Theme::ipx(6));
    QFont eyebrowFont = Theme::font(11, Theme::Weight::semibold);
    eyebrowFont.setLetterSpacing(QFont::AbsoluteSpacing, Theme::px(1.2));
    eyebrow_ = makeLabel(eyebrow.toUpper(), eyebrowFont, Theme::Portal::orange2(), this);
    eyebrow_->setObjectName(QStringLiteral("heroEyebrow"));
    stack->addWidget(eyebrow_);
    title_ = makeLabel(title, Theme::font(30, Theme::Weight::bold), Theme::textPrimary(), this);
    title_->setObjectName(QStringLiteral("heroTitle"));
    title_->setWordWrap(true);
    stack->addWidget(title_);
    // Without a value no label is made and subtitleLabel() stays null; an empty string still makes
    // one.
    if (subtitle) {
        subtitle_ = makeLabel(*subtitle, Theme::font(14), Theme::textSecondary(), this);
        subtitle_->setObjectName(QStringLiteral("heroSubtitle"));
        subtitle_->setWordWrap(true);
        // An empty subtitle keeps the height of its line.
        subtitle_->setMinimumHeight(QFontMetrics(subtitle_->font()).height());
        stack->addWidget(subtitle_);
    }
}

} // namespace kovra
