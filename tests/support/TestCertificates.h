#pragma once
// Certificates made for one test: an authority of its own, server certificates it signs or that sign
// themselves, for chosen names and validity, written as PEM files into a folder.
#include <string>
#include <vector>

namespace ombrel::testing {

struct TCertificateRequest {
    std::string CommonName = "localhost";
    std::vector<std::string> DnsNames = {"localhost"};
    std::vector<std::string> Addresses = {"127.0.0.1"};
    long ValidFromSeconds = -3600; // relative to now
    long ValidToSeconds = 86400;
    bool SelfSigned = false; // otherwise signed by the test authority
};

struct TCertificateFiles {
    std::string Certificate; // PEM
    std::string Key;         // PEM
    std::string Sha256;      // the certificate's SHA-256 in lowercase hex, as servers and services name it
};

class TTestAuthority {
public:
    // Makes the authority's key and certificate in Folder; Error() says what failed.
    explicit TTestAuthority(std::string folder);
    ~TTestAuthority();
    TTestAuthority(const TTestAuthority&) = delete;
    TTestAuthority& operator=(const TTestAuthority&) = delete;

    bool Ok() const { return FError.empty(); }
    const std::string& Error() const { return FError; }
    // The authority's certificate: the file SSL_CERT_FILE names for the client to trust it.
    const std::string& CertificateFile() const { return FFiles.Certificate; }
    // Writes Name.crt and Name.key (the key also appended to the .crt, for a client certificate file).
    TCertificateFiles Issue(const std::string& name, const TCertificateRequest& request);

private:
    struct TState;
    std::string FFolder;
    TState* FState;
    TCertificateFiles FFiles;
    std::string FError;
};

} // namespace ombrel::testing
