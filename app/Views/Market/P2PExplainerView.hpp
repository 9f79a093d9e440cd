#pragma once
// The market's explainer, shown on its home route while the market is closed or out of reach:
// how selling and buying will work, with the commission and minimum from the configuration when
// it gives them, and the market's actions, all disabled. Built from the home page's model; keeps
// nothing of its own.
#include <QWidget>

namespace kovra {

class P2PHomeModel;
class P2PPage;

class P2PExplainerView : public QWidget {
    Q_OBJECT
public:
    explicit P2PExplainerView(P2PHomeModel& model, QWidget* parent = nullptr);
    P2PPage* page() const { return page_; }

private:
    P2PPage* page_;
};

} // namespace kovra
