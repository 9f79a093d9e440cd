/*
 * Stores one secret in the default keyring through libsecret and reads it back by the same schema
 * and attributes, which needs a running secret service.
 */
#include <gtest/gtest.h>

#include <libsecret/secret.h>

namespace {

const SecretSchema schema = {
    "com.vantri.kovra-desktop.TestPeer", SECRET_SCHEMA_NONE,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

} // namespace

TEST(KeyringPeer, StoresAndReadsBackASecret)
{
    GError* error = nullptr;
    // Storing again under the same attributes replaces the item, so repeated runs do not pile up.
    gboolean stored = secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "peer check", "s3cret", nullptr,
                                                 &error, "service", "kovra-test", "account", "probe", nullptr);
    ASSERT_TRUE(stored) << (error ? error->message : "no error text");
    gchar* value = secret_password_lookup_sync(&schema, nullptr, &error, "service", "kovra-test", "account", "probe", nullptr);
    // A lookup without a match returns null and leaves `error` unset, hence the fallback text.
    ASSERT_NE(value, nullptr) << (error ? error->message : "not found");
    EXPECT_STREQ(value, "s3cret");
    secret_password_free(value);
}
