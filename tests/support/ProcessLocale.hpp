#pragma once
// A test program that includes this takes its process locale from the environment before any
// test runs, as the application does through Qt: run with LC_ALL=de_DE.UTF-8, its texts must not
// change.
#include <clocale>

namespace kovra::test {

inline const bool processLocaleFromEnvironment = [] { return std::setlocale(LC_ALL, "") != nullptr; }();

} // namespace kovra::test
