/*
 * Builds EC P-256 keys and X.509 certificates with OpenSSL and writes them as PEM files. The
 * constructor makes a self-signed authority and keeps its key and certificate in TState; Issue()
 * makes a fresh key and has Make() sign a server certificate with the authority's key or with its
 * own. Failures to write are kept as text in FError, which Ok() and Error() read, so a test should
 * check Ok() after both steps.
 */
#include "support/TestCertificates.h"

#include <cstdio>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace ombrel::testing {

namespace {

struct TKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct TCertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;
using TCertificate = std::unique_ptr<X509, TCertificateFree>;

void AddExtension(X509* certificate, X509* issuer, int id, const std::string& value)
{
    X509V3_CTX context;
    // The context tells OpenSSL which certificates are issuer and subject, for extension values
    // that are computed from them.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, id, value.c_str());
    if (extension != nullptr) {
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
}

TCertificate Make(const TCertificateRequest& request, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                  bool isAuthority, long serial)
{
    TCertificate certificate(X509_new());
    // The stored value 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), request.ValidFromSeconds);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), request.ValidToSeconds);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Ombrel Test"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(request.CommonName.c_str()), -1, -1, 0);
    // Without an issuer the certificate is its own signer. The subject must be filled in before
    // this point, because the issuer name is copied from it.
    X509* signer = issuer != nullptr ? issuer : certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
    AddExtension(certificate.get(), signer, NID_basic_constraints, isAuthority ? "critical,CA:TRUE" : "CA:FALSE");
    if (isAuthority) {
        AddExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Builds the list form OpenSSL parses, with a comma before each entry but the first: two host
    // names a and b give "DNS:a,DNS:b". With both lists empty, as for the authority, the extension
    // is left out.
    std::string names;
    for (const std::string& dns : request.DnsNames) {
        names += (names.empty() ? "DNS:" : ",DNS:") + dns;
    }
    for (const std::string& address : request.Addresses) {
        names += (names.empty() ? "IP:" : ",IP:") + address;
    }
    if (!names.empty()) {
        AddExtension(certificate.get(), signer, NID_subject_alt_name, names);
    }
    // The value "hash" derives the identifier from the public key, so the key must already be set.
    AddExtension(certificate.get(), signer, NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers the fields and extensions set above; a
    // change after it would make the certificate invalid.
    X509_sign(certificate.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256());
    return certificate;
}

bool WritePem(const std::string& fileName, X509* certificate, EVP_PKEY* key)
{
    FILE* file = std::fopen(fileName.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    bool ok = true;
    if (certificate != nullptr) {
        ok = PEM_write_X509(file, certificate) == 1;
    }
    if (key != nullptr) {
        ok = ok && PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    }
    // fclose stands first so that the file is closed even after a failed write. Its result counts
    // too, since buffered bytes may reach the disk only then.
    return std::fclose(file) == 0 && ok;
}

std::string Sha256Hex(X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    std::string hex;
    if (X509_digest(certificate, EVP_sha256(), digest, &length) == 1) {
        static constexpr char Digits[] = "0123456789abcdef";
        for (unsigned int i = 0; i < length; ++i) {
            // The high half goes first: byte 0xAF gives "af", and the 32 bytes of SHA-256 give 64
            // digits.
            hex += Digits[digest[i] >> 4];
            hex += Digits[digest[i] & 0x0F];
        }
    }
    return hex;
}

} // namespace

struct TTestAuthority::TState {
    TKey Key;
    TCertificate Certificate;
    long Serial = 1;
};

TTestAuthority::TTestAuthority(std::string folder) : FFolder(std::move(folder)), FState(new TState)
{
    FState->Key.reset(EVP_EC_gen("P-256"));
    TCertificateRequest request;
    request.CommonName = "Ombrel Test Authority";
    // The request's defaults name localhost, and the authority's certificate is to carry no host
    // names.
    request.DnsNames.clear();
    request.Addresses.clear();
    // The authority takes serial 1 and Issue() goes on from 2, so certificates from one authority
    // differ in their serial.
    FState->Certificate = Make(request, FState->Key.get(), nullptr, nullptr, true, FState->Serial++);
    FFiles.Certificate = FFolder + "/authority.crt";
    if (!FState->Key || !WritePem(FFiles.Certificate, FState->Certificate.get(), nullptr)) {
        FError = "cannot make the test authority in " + FFolder;
    }
}

TTestAuthority::~TTestAuthority()
{
    delete FState;
}

TCertificateFiles TTestAuthority::Issue(const std::string& name, const TCertificateRequest& request)
{
    TKey key(EVP_EC_gen("P-256"));
    // Null issuer and key make Make() use the certificate's own name and its own new key.
    X509* issuer = request.SelfSigned ? nullptr : FState->Certificate.get();
    EVP_PKEY* issuerKey = request.SelfSigned ? nullptr : FState->Key.get();
    TCertificate certificate = Make(request, key.get(), issuer, issuerKey, false, FState->Serial++);
    TCertificateFiles files{FFolder + "/" + name + ".crt", FFolder + "/" + name + ".key", Sha256Hex(certificate.get())};
    if (!WritePem(files.Certificate, certificate.get(), key.get()) || !WritePem(files.Key, nullptr, key.get())) {
        FError = "cannot write " + files.Certificate;
    }
    return files;
}

} // namespace ombrel::testing
