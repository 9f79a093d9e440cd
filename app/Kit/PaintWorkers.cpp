#include "Kit/PaintWorkers.hpp"

namespace kovra {

namespace {

struct Workers : QThreadPool {
    Workers() { setMaxThreadCount(2); }
};

Q_GLOBAL_STATIC(Workers, workers)

} // namespace

QThreadPool& paintWorkers()
{
    return *workers();
}

} // namespace kovra
