#pragma once
// The programme's readers for Qt code: TesmoData declares a function named `slots`, which Qt's
// keyword macro of that name would garble wherever a Qt header came first.
#pragma push_macro("slots")
#undef slots
#include "Tesmo/TesmoData.hpp"
#pragma pop_macro("slots")
