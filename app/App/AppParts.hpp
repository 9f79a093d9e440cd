#pragma once
// What a screen area's route factory builds the area's host from: the one shell state, the active
// account and the service hub. The application model owns all three for the process's life.
//
// A screen area reaches the application only through its host: an interface in the area's folder
// (WalletHost, PortalHost) with what its models need, the application's implementation over these
// parts (AppWalletHost, AppPortalHost), made by the area's route factory, and a fake of the tests'
// own. The services a new area needs are built once in the ServiceHub.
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
