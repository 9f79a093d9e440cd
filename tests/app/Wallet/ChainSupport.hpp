#pragma once
// What the wallet screens' chain tests share: one kovra-standin for the program (its settings are
// the process's bundle settings, read once), waiting on the event loop, and text members.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QApplication>
#include <QElapsedTimer>

#include "Encoding/Json.hpp"
#include "StandinProgram.hpp"

namespace kovra::test {

using LocalStandin = StandinEnvironment;

// Runs the event loop until the condition holds (at most a minute: the chains answer slowly).
inline bool untilOnChain(const std::function<bool()>& condition, int limitMs = 60'000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < limitMs) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

inline std::string text(const Json& row, const char* key)
{
    const Json* value = row.find(key);
    return value && value->string() ? *value->string() : std::string();
}

} // namespace kovra::test
