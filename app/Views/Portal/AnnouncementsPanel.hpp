#pragma once
// The announcements panel (520 × 620, an in-window modal): the header with the unread total, the
// support shortcut while replies wait, and one card per announcement, newest first, each with its
// date, picture, text with links and "Mark as read". It renders the feed on every change; failed
// polls leave the last content in place, and what the reader was looking at stays where it was.
#include <optional>

#include <QWidget>

#include "Encoding/Json.hpp"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kovra {

class AnnouncementFeed;

class AnnouncementsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double panelWidth = 520;
    static constexpr double panelHeight = 620;
    static constexpr double maximumPictureHeight = 220;

    explicit AnnouncementsPanel(AnnouncementFeed& feed, QWidget* parent = nullptr);

    // The announcement text as rich text: plain stretches escaped, web addresses linked in orange.
    static QString bodyHtml(const std::string& text);
    // Opens a link in the browser: http and https only.
    static bool openLink(const QString& link);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void render();
    QWidget* card(const Json& announcement);

    AnnouncementFeed& feed_;
    QWidget* header_;
    QScrollArea* scroll_;
    QVBoxLayout* list_;
    // Scrolled down when the list was rebuilt: the distance from the end to keep, since new
    // announcements come in at the top.
    std::optional<int> keepFromEnd_;
    QWidget* support_ = nullptr;
};

} // namespace kovra
