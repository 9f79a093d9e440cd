#pragma once
// The deposit and withdrawal question: an application-modal box titled "Kovra Desktop" that shows
// the engine's text unchanged, or a deposit's review of what is signed laid out by
// DepositReviewList (amounts in the token's units, addresses whole with their roles, chain, fee),
// selectable so addresses can be copied, with OK as the default and Cancel on Escape. It never
// blocks: the answer arrives once, when the box closes; closing it any other way is Cancel.
#include <functional>

#include <QDialog>

#include "Vantri/VantriDepositReview.hpp"

class QAbstractButton;
class QLabel;

namespace kovra {

class DepositReviewList;

class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* title = "Kovra Desktop";
    using Review = VantriNewPosition::DepositReview;

    ConfirmDialog(const QString& message, QWidget* parent = nullptr);
    ConfirmDialog(const Review& review, QWidget* parent = nullptr);
    // Opens a box over `parent` and calls `answer` once with true only for OK.
    static ConfirmDialog* ask(const QString& message, QWidget* parent, std::function<void(bool)> answer);
    static ConfirmDialog* ask(const Review& review, QWidget* parent, std::function<void(bool)> answer);
    // A model's confirmation: the box over `page`'s window while the page lives; Cancel once it is gone.
    static std::function<void(const QString&, std::function<void(bool)>)> over(QWidget* page);
    static std::function<void(const Review&, std::function<void(bool)>)> reviewOver(QWidget* page);

    // The message, or the review's text.
    QString message() const;
    // The review's layout; none for a message.
    DepositReviewList* reviewList() const { return review_; }
    QAbstractButton* okButton() const { return ok_; }
    QAbstractButton* cancelButton() const { return cancel_; }

protected:
    void paintEvent(QPaintEvent*) override;
    // Return and Enter answer OK, as a default button would.
    void keyPressEvent(QKeyEvent* event) override;

private:
    ConfirmDialog(QWidget* body, QWidget* parent);
    static ConfirmDialog* opened(ConfirmDialog* dialog, std::function<void(bool)> answer);
    template <typename Question>
    static std::function<void(const Question&, std::function<void(bool)>)> overPage(QWidget* page);

    QLabel* message_ = nullptr;
    DepositReviewList* review_ = nullptr;
    QAbstractButton* ok_;
    QAbstractButton* cancel_;
};

} // namespace kovra
