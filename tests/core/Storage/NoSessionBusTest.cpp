#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "Storage/SystemKeychain.hpp"

using namespace kovra;

// Without a session bus there is no keychain: every call is an error, never "not found".
// Runs in a child process so that the connection this process may cache is not involved.
TEST(SystemKeychain, NoSessionBusIsAnError)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kovra-test-bus", 1);
        ::unsetenv("DISPLAY");
        SystemKeychain keychain;
        int failures = 0;
        try {
            keychain.read("kovra-test", "wallets");
        } catch (const KeychainError& e) {
            failures += e.status() == KeychainError::notAvailable;
        }
        try {
            keychain.write("kovra-test", "wallets", SecretBytes{1});
        } catch (const KeychainError& e) {
            failures += e.status() == KeychainError::notAvailable;
        }
        failures += !keychain.exists("kovra-test", "wallets");
        _exit(failures == 3 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
