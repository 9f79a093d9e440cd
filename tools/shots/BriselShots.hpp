#pragma once
// The Brisel vault card and the reposition dialog drawn on their own over the local stand-in's
// data, with their real models: the card from a snapshot load, the dialog over a stand-in page
// window, each state reached as a person would (the stand-in made slow, refusing or missing an
// endpoint through its control service).
#include <functional>
#include <initializer_list>
#include <utility>
#include <string>

#include <QString>

#include "Encoding/Json.hpp"

class QWidget;

namespace kovra {
class AppModel;
}

namespace kovra::shots {

// What the local shots lend: writing a picture, waiting for the event loop, asking the stand-in.
struct LocalTools {
    std::function<bool(QWidget&, const QString&)> save;
    std::function<bool(const std::function<bool()>&, int)> waitFor;
    std::function<void(int)> settle;
    std::function<void(const std::string&, const Json&)> control;
};

// The next `count` answers of a portal route (a path under "api/v2/portal/") replaced through the
// stand-in's control service.
Json portalFault(const std::string& method, const std::string& path, int status, const std::string& body,
                 int delayMs = 0, int count = 1);

// Needs the model unlocked and its portal client signed in (after the portal page was shown).
bool renderBrisel(AppModel& model, const QString& folder, const LocalTools& tools);

} // namespace kovra::shots
