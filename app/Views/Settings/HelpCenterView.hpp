#pragma once
// The help centre page: an icon, a heading and one row per link, each opening its page in the
// browser when pressed anywhere on it.
#include <vector>

#include <QWidget>

#include "Views/Settings/HelpCenterModel.hpp"

class QAbstractButton;

namespace kovra {

class HelpCenterView : public QWidget {
    Q_OBJECT
public:
    explicit HelpCenterView(HelpCenterModel* model, bool snapshot = false, QWidget* parent = nullptr);
    HelpCenterModel& model() const { return *model_; }
    const std::vector<QAbstractButton*>& linkRows() const { return rows_; }

private:
    HelpCenterModel* model_;
    std::vector<QAbstractButton*> rows_;
};

} // namespace kovra
