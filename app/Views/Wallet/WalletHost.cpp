#include "Views/Wallet/WalletHost.hpp"

// The interface has no code of its own: this file only gives its signals their meta-object.
