/*
 * Creates one P-256 key and certificate on the first call of loopback() and hands the same object
 * to later callers, so a server and its client in one process agree on it. make() fills in the
 * fields, adds the extensions, signs with the certificate's own key and then writes the PEM text.
 * Shared pointers own the OpenSSL objects, so a copy of the struct shares them.
 */
#pragma once
// A self-signed certificate for 127.0.0.1, made at run time with OpenSSL, for the https fake
// servers: the server takes the key and certificate, a client trusts the PEM text.
#include <memory>
#include <stdexcept>
#include <string>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace kovra::test {

struct TestCertificate {
    std::shared_ptr<EVP_PKEY> key;
    std::shared_ptr<X509> certificate;
    std::string pem;

    static const TestCertificate& loopback()
    {
        static const TestCertificate made = make();
        return made;
    }

private:
    static TestCertificate make()
    {
        TestCertificate result;
        result.key.reset(EVP_EC_gen("P-256"), EVP_PKEY_free);
        result.certificate.reset(X509_new(), X509_free);
        X509* cert = result.certificate.get();
        if (!result.key || !cert) throw std::runtime_error("test certificate");
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from an hour ago until a day from now, both counted from the moment of creation.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, result.key.get());
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
        // A client that connects to an IP address matches it against the subject alternative name;
        // CA:TRUE lets the certificate act as its own trust anchor.
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
            if (!extension) throw std::runtime_error("test certificate extension");
            X509_add_ext(cert, extension, -1);
            X509_EXTENSION_free(extension);
        }
        // The signature covers the fields and extensions, so it has to come after them.
        if (X509_sign(cert, result.key.get(), EVP_sha256()) == 0) throw std::runtime_error("test certificate signature");
        std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_X509(out.get(), cert);
        char* data = nullptr;
        long size = BIO_get_mem_data(out.get(), &data);
        // data points into the BIO's own buffer, so the text is copied before out frees it.
        result.pem.assign(data, static_cast<std::size_t>(size));
        return result;
    }
};

} // namespace kovra::test
