#pragma once
// The success screen's page: the check mark, the summary, the hash rows with their copy menus,
// "Swap Again" and the explorer buttons; the empty card without a swap. Posts the notification
// when it is made with a swap. Everything comes from SwapSuccessModel.
#include <QWidget>

#include "Views/Swap/SwapSuccessModel.hpp"

namespace kovra {

class SwapSuccessView : public QWidget {
    Q_OBJECT
public:
    explicit SwapSuccessView(SwapSuccessModel* model, QWidget* parent = nullptr);
    SwapSuccessModel& model() const { return *model_; }

private:
    SwapSuccessModel* model_;
};

} // namespace kovra
