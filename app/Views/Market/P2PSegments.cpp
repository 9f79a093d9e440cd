#include "Views/Market/P2PSegments.hpp"
