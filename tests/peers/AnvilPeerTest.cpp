/*
 * Sends one eth_chainId request to the running anvil node with bare libcurl and looks for the
 * expected id in the raw answer text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <curl/curl.h>

#include <string>

#include "Anvil.hpp"

namespace {

// libcurl may deliver one answer in several pieces, so each is appended; returning fewer bytes
// than were handed over would abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

} // namespace

TEST(AnvilPeer, AnswersChainId)
{
    std::string url = kovra::test::anvilURL();
    ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;

    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    std::string body = R"({"jsonrpc":"2.0","id":1,"method":"eth_chainId","params":[]})";
    std::string response;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps only this pointer, so `body` must outlive the perform call; setting it also
    // makes the request a POST.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    ASSERT_EQ(code, CURLE_OK) << curl_easy_strerror(code);
    EXPECT_NE(response.find(R"("result":"0x7a69")"), std::string::npos) << response; // 31337
}
