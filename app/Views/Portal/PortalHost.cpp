#include "Views/Portal/PortalHost.hpp"

// The interface has no code of its own: this file only gives its signals their meta-object.
