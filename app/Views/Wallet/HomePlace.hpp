#pragma once
// Where the user left the wallet home: its tab and network filter. The host keeps it while the
// application runs, so that coming back from a page the home opened shows the same list; the send
// flow's token picker reads the filter to offer the same networks.
#include <QString>

namespace kovra {

struct HomePlace {
    // The filter value that stands for every network ("All popular networks").
    static constexpr const char* allNetworks = "__all__";

    bool activity = false;
    QString network = QString::fromLatin1(allNetworks);
};

} // namespace kovra
