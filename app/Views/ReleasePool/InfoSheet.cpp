/*
 * Builds a fixed-width explanatory panel: a heading row with a close button, then three wrapped
 * paragraphs in one column. Everything is made in the constructor and parented to the sheet, so
 * nothing is updated or freed by hand later. The sheet does not hide itself; it only reports the
 * click to whoever shows it.
 */
#include "Views/ReleasePool/InfoSheet.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/RPKit.hpp"
#include "Kit/RichText.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

InfoSheet::InfoSheet(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("releasePoolInfo"));
    // With the width fixed, the wrapped paragraphs alone decide how tall the sheet must be.
    setFixedWidth(Theme::ipx(520));
    auto* column = new QVBoxLayout(this);
    const int pad = Theme::ipx(24);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(Theme::ipx(14));
    auto* header = new QHBoxLayout;
    header->addWidget(makeLabel(heading, Theme::font(18, Theme::Weight::bold), Theme::textPrimary(), this));
    header->addStretch(1);
    close_ = new RPSymbolButton(QStringLiteral("xmark"), 14, false, QStringLiteral("Close"), this);
    header->addWidget(close_);
    column->addLayout(header);
    // Appends to the column and to paragraphs_ together, so the calls below set both the order on
    // screen and the order paragraphs() returns.
    auto paragraph = [this, column](const char* text, const QColor& colour) {
        auto* label = RichText::label(this);
        label->setFont(Theme::font(13.5));
        label->setWordWrap(true);
        RichText::setRuns(label, {{QString::fromUtf8(text), colour}}, 3);
        // Qt adds the distance after the last line too; the paragraphs keep the column's spacing.
        label->setContentsMargins(0, 0, 0, -Theme::ipx(3));
        column->addWidget(label);
        paragraphs_.push_back(label);
    };
    paragraph("The Ulvar Release Pool lets eligible users stake Ulvar across release phases. Staked tokens are "
              "gradually sold into partner DEX pools (PancakeSwap, Raydium, Uniswap and others), and the proceeds "
              "are distributed back to stakers as claimable rewards.",
              Theme::textPrimary());
    paragraph("Each phase opens staking for specific categories with its own release percentage and schedule. Your "
              "eligibility and per-category stake limits appear in the My Stakes panel, where you can also claim "
              "your accrued rewards.",
              Theme::textPrimary());
    paragraph("Figures update from the Ulvar network. Staking is subject to global and per-category limits.",
              Theme::textSecondary());
    // Signal to signal: the owner decides what closing means.
    connect(close_, &QAbstractButton::clicked, this, &InfoSheet::closed);
}

} // namespace kovra
