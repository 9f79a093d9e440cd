#pragma once
// What a screen area's route factory builds the area's host from: the one shell state, the active
// account and the service hub. The application model owns all three for the process's life.
namespace kovra {

class ActiveAccount;
class ServiceHub;
class ShellState;

struct AppParts {
    ShellState& shell;
    ActiveAccount& active;
    ServiceHub& hub;
};

} // namespace kovra
