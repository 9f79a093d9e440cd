/*
 * Shows a text as one left-aligned, secondary-coloured label that fills the widget without
 * margins, wraps when the column is narrow and takes the width the layout offers.
 */
#include "Kit/Portal/VantriEmptyCopy.hpp"

#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

VantriEmptyCopy::VantriEmptyCopy(const QString& text, QWidget* parent) : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    label_ = makeLabel(text, Theme::font(14), Theme::textSecondary(), this);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    stack->addWidget(label_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

} // namespace kovra
