/*
 * Keeps one flag for the whole process, read through isSnapshot().
 */
#include "Kit/Snapshot.hpp"

namespace kovra::Snapshot {
namespace {
bool snapshot = false;
}

void setSnapshot(bool on) { snapshot = on; }
bool isSnapshot() { return snapshot; }

} // namespace kovra::Snapshot
