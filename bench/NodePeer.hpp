#pragma once
// The reference libraries that live in node (ethers v6, node's fetch), in one node process that
// stays up for the whole run, so that their rounds alternate with ours as the C++ references do.
// bench/reference.mjs takes one task per line and answers with the time its own loop took, so
// neither the pipe nor node's start-up is counted. The packages come from the fixture
// generators' folder (tests/fixtures/gen), which `scripts/setup bench` installs from its lock.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchRow.hpp"
#include "ChildProcess.hpp"

namespace kovra::bench {

class NodePeer {
public:
    // Started on first use. Throws Unavailable (node or ethers is missing, or the peer died).
    static NodePeer& shared();

    ~NodePeer();
    NodePeer(const NodePeer&) = delete;
    NodePeer& operator=(const NodePeer&) = delete;

    // The seconds that `count` runs of the task took in the peer. Throws Unavailable.
    double run(const std::string& task, std::size_t count, const std::vector<std::string>& arguments);

private:
    NodePeer();
    std::string readLine();

    std::unique_ptr<ChildProcess> process_;
    std::FILE* to_ = nullptr;
    std::FILE* from_ = nullptr;
    std::string failure_;
};

// A side run by the peer; the arguments are asked for when the side first runs (an anvil's
// address is known only once it is up).
Side inNode(std::string task, std::function<std::vector<std::string>()> arguments = {});

} // namespace kovra::bench
