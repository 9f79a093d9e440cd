#pragma once
// The settings pages in the real window over the seed wallet (its two saved contacts, its
// password and phrase): the address book (with, without and filtered to no contacts), the contact
// editor (a detected type, an invalid address), the delete confirmation, both reveals before and
// after the password, the help centre; drawn on their own, the page kit's pieces and the reveal's
// lockout (over a second session, so the window's session stays usable).
#include <QString>
#include <QWidget>

namespace kovra {
class AppModel;
namespace standin {
struct Seed;
}
} // namespace kovra

namespace kovra::shots {

// Needs the model unlocked in `window`.
bool renderSettings(AppModel& model, QWidget& window, const QString& folder, const standin::Seed& seed);

} // namespace kovra::shots
