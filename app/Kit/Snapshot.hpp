#pragma once
// The picture switch: while set, pages that would scroll lay their column out from the top of
// the height they are given and never scroll, so a picture shows the whole page. Off by default;
// only the picture tool sets it. Main thread only.
namespace kovra::Snapshot {

void setSnapshot(bool snapshot);
bool isSnapshot();

} // namespace kovra::Snapshot
