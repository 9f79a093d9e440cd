#pragma once
// The support page's tests over the application and its portal host (the portfolio tests'
// application with the stand-in's support desk and manual timers): the first account signed in,
// a page model started on it, attachment files in a temporary folder, and counts of the desk's
// requests since the test began.
#include <sys/stat.h>

#include <fstream>
#include <memory>

#include <QTemporaryDir>

#include "../Portal/WelcomeApp.hpp"
#include "Gate.hpp"
#include "Views/Support/SupportModel.hpp"

namespace kovra::test {

inline const std::string uploadPath = portalPath + "support/upload";

class SupportApp : public WelcomeApp {
protected:
    void TearDown() override
    {
        page.reset();
        WelcomeApp::TearDown();
    }
    SupportModel& open()
    {
        signIn(key0);
        page = std::make_unique<SupportModel>(*portalHost, timers);
        page->start();
        EXPECT_TRUE(until([&] { return !page->showsLoading(); }));
        return *page;
    }
    TicketModel& openTicket(int64_t id)
    {
        page->open(id);
        EXPECT_TRUE(until([&] { return !page->ticket()->loading(); }));
        return *page->ticket();
    }
    // A file of `size` bytes (a hole when sparse), or of the given bytes.
    QString file(const std::string& name, uint64_t size, bool sparse = false)
    {
        const std::string path = dir.path().toStdString() + "/" + name;
        std::ofstream out(path, std::ios::binary);
        if (sparse) {
            out.seekp(static_cast<std::streamoff>(size - 1));
            out.put('\0');
        } else {
            const std::string block(1 << 16, 'k');
            for (uint64_t left = size; left > 0;) {
                const auto n = static_cast<std::size_t>(std::min<uint64_t>(left, block.size()));
                out.write(block.data(), static_cast<std::streamsize>(n));
                left -= n;
            }
        }
        return QString::fromStdString(path);
    }
    int uploads() const { return portalRequests("POST", "support/upload"); }
    int listLoads() const { return portalRequests("GET", "support/tickets"); }
    static bool settled(const SupportDrafts& drafts, std::size_t count)
    {
        return drafts.drafts().size() == count && !drafts.uploading();
    }
    // A route that answers only once the gate opens, so a request can be held under way.
    void hold(const std::string& method, const std::string& path, Gate& gate, int status, std::string body)
    {
        portal().portal.on(method, path, [wait = gate.waiter(), status, body](const httplib::Request&, httplib::Response& response) {
            wait();
            response.status = status;
            response.set_content(body, "application/json");
        });
    }

    QTemporaryDir dir;
    std::unique_ptr<SupportModel> page;
};

} // namespace kovra::test
