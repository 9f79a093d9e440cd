#pragma once
// The support page: the title with "New ticket", then the loading panel, the open ticket's page
// or the list (count line, then the error panel with "Try again", the ticket rows or the empty
// panel); the new-ticket sheet in the window's modal area. Renders its model on changed().
#include <memory>

#include <QWidget>

class QVBoxLayout;

namespace kovra {

class AppSheet;
class Button;
class PortalHost;
class SupportModel;
class TicketDetailView;
class TimerSource;

class SupportView : public QWidget {
    Q_OBJECT
public:
    explicit SupportView(PortalHost& host, QWidget* parent = nullptr);
    // Over a model the caller made (tests, pictures); the view takes it.
    SupportView(std::unique_ptr<SupportModel> model, QWidget* parent = nullptr);
    ~SupportView() override;

    SupportModel& model() const { return *model_; }
    Button* newTicketButton() const { return newTicket_; }
    QWidget* body() const { return body_; }
    TicketDetailView* ticketView() const { return ticketView_; }
    AppSheet* sheet() const { return sheet_; }

private:
    void render();
    void renderTicket();

    std::unique_ptr<SupportModel> model_;
    Button* newTicket_;
    QWidget* body_;
    QVBoxLayout* bodyLayout_;
    TicketDetailView* ticketView_ = nullptr;
    AppSheet* sheet_;
};

} // namespace kovra
