// The TLS module: the one piece of the program that links OpenSSL (platform/TlsClients.h).
#include "platform/TlsClients.h"

ombrel::ILineTransport* OmbrelCreateTlsClient(const ombrel::TTlsOptions* options)
{
    return new ombrel::TTlsClient(*options);
}
