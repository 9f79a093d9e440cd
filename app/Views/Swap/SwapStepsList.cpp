/*
 * Draws the display steps of a run and the two-sided summary of a swap as rounded cards. The list
 * keeps the step, the kind of source and the failure point, and render() turns these through
 * SwapSteps::rows() into row data and then into widgets. A change of step rebuilds the rows from
 * scratch, so markers and labels hold no state that has to be updated. The failure point is fixed
 * at construction, and setStep() can't change it.
 */
#include "Views/Swap/SwapStepsList.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Spinner.hpp"
#include "Kit/SwapTokenIcon.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

namespace {

using RowState = SwapSteps::RowState;

// Both cards call this from their paintEvent(), since a QPainter on a widget may be used only
// while that widget is being painted.
void paintSurface(QWidget& widget)
{
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    Paint::fillStrokeRounded(painter, QRectF(widget.rect()), Theme::px(14), Theme::surface(), Qt::transparent);
}

// The row's marker: a filled circle with a check mark, a small spinner, or nothing.
class StepMarker : public QWidget {
public:
    // The spinner is a child widget made once here, because a marker's state never changes: a new
    // state means a new marker.
    StepMarker(RowState state, QWidget* parent) : QWidget(parent), state_(state)
    {
        setFixedSize(Theme::ipx(20), Theme::ipx(20));
        if (state_ == RowState::active) {
            auto* spinner = new Spinner(Theme::orange(), 10, Spinner::Look::Activity, this);
            // Centred by hand, as there is no layout: where ipx(20) is 20 and ipx(10) is 10, the
            // spinner sits at 5, 5.
            spinner->setGeometry((width() - Theme::ipx(10)) / 2, (height() - Theme::ipx(10)) / 2, Theme::ipx(10), Theme::ipx(10));
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor fill = state_ == RowState::done     ? Theme::green()
                      : state_ == RowState::active ? Theme::orange()
                      : state_ == RowState::failed ? Theme::red()
                                                   : Theme::white(0.08);
        // The disc is faded to 30 % so that the spinner in the same orange stands out on it.
        if (state_ == RowState::active) fill.setAlphaF(0.3);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()));
        if (state_ == RowState::done || state_ == RowState::failed) {
            painter.setPen(Theme::ink());
            painter.setFont(Theme::font(11, Theme::Weight::bold));
            painter.drawText(rect(), Qt::AlignCenter, state_ == RowState::done ? QStringLiteral("✓") : QStringLiteral("✕"));
        }
    }

private:
    RowState state_;
};

} // namespace

SwapStepsList::SwapStepsList(SwapStep step, bool nativeSource, std::optional<SwapStep> failedAt, QWidget* parent)
    : QWidget(parent), step_(step), native_(nativeSource), failedAt_(failedAt), stack_(new QVBoxLayout(this))
{
    stack_->setContentsMargins(Theme::ipx(16), Theme::ipx(16), Theme::ipx(16), Theme::ipx(16));
    stack_->setSpacing(Theme::ipx(10));
    // Called directly, because setStep() with the step already stored would return without
    // drawing.
    render();
}

void SwapStepsList::setStep(SwapStep step)
{
    if (step == step_) return;
    step_ = step;
    render();
}

void SwapStepsList::render()
{
    rows_ = SwapSteps::rows(step_, native_, failedAt_);
    while (QLayoutItem* item = stack_->takeAt(0)) {
        // Deleting the layout item alone would leave the row's widget on screen, as it belongs to
        // this list; the widget takes its marker and label with it.
        delete item->widget();
        delete item;
    }
    for (const SwapSteps::Row& row : rows_) {
        auto* line = new QWidget(this);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(Theme::ipx(10));
        layout->addWidget(new StepMarker(row.state, line));
        auto* label = makeLabel(QString::fromStdString(SwapSteps::label(row.step)),
                                Theme::font(13, row.state == RowState::active ? Theme::Weight::semibold : Theme::Weight::regular),
                                row.state == RowState::failed    ? Theme::red()
                                : row.state == RowState::pending ? Theme::textSecondary()
                                                                 : Theme::textPrimary(),
                                line);
        label->setObjectName(QStringLiteral("stepLabel"));
        // The label takes the spare width, which keeps the markers in one column at the left.
        layout->addWidget(label, 1);
        stack_->addWidget(line);
    }
}

void SwapStepsList::paintEvent(QPaintEvent*) { paintSurface(*this); }

SwapSummaryCard::SwapSummaryCard(const Side& from, const Side& to, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Theme::ipx(14), Theme::ipx(14), Theme::ipx(14), Theme::ipx(14));
    row->setSpacing(Theme::ipx(14));
    auto side = [this](const Side& value) {
        auto* box = new QWidget(this);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(Theme::ipx(8));
        layout->addWidget(new SwapTokenIcon(value.token, value.network, 30, box));
        auto* texts = new QVBoxLayout();
        texts->setSpacing(0);
        texts->addWidget(makeLabel(value.amount, Theme::font(14, Theme::Weight::bold), Theme::textPrimary(), box));
        texts->addWidget(makeLabel(value.symbol, Theme::font(12), Theme::textSecondary(), box));
        layout->addLayout(texts);
        return box;
    };
    // Equal stretches at both ends keep the two sides and the arrow in the middle.
    row->addStretch(1);
    row->addWidget(side(from));
    row->addWidget(makeLabel(QStringLiteral("→"), Theme::font(14), Theme::textSecondary(), this));
    row->addWidget(side(to));
    row->addStretch(1);
}

void SwapSummaryCard::paintEvent(QPaintEvent*) { paintSurface(*this); }

} // namespace kovra
