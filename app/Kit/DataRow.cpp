/*
 * Lays out a label and a value in one row, where the stretch between them takes the spare width
 * and keeps them at opposite edges; later changes replace only the value's text.
 */
#include "Kit/DataRow.hpp"

#include <QHBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

DataRow::DataRow(const QString& label, const QString& value, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, Theme::ipx(6), 0, Theme::ipx(6));
    label_ = makeLabel(label, Theme::font(13), Theme::textSecondary(), this);
    value_ = makeLabel(value, Theme::font(13, Theme::Weight::semibold), Theme::textPrimary(), this);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(label_);
    row->addStretch(1);
    row->addWidget(value_);
}

} // namespace kovra
