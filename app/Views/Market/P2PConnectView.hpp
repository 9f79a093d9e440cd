#pragma once
// The market's account connection page: the account list with the sign-in button, the
// confirmation of what the sign-in signs, and then the account's positions. Rebuilt from the
// model on each change; starts the model when first shown.
#include <QWidget>

class QVBoxLayout;

namespace kovra {

class P2PCard;
class P2PConnectModel;

class P2PConnectView : public QWidget {
    Q_OBJECT
public:
    // Takes the model.
    explicit P2PConnectView(P2PConnectModel* model, QWidget* parent = nullptr);
    P2PConnectModel& model() const { return *model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void accountList();
    void confirmation();
    void positions();

    P2PConnectModel* model_;
    P2PCard* card_;
    QWidget* body_ = nullptr;
    bool started_ = false;
};

} // namespace kovra
