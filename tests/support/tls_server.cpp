/*
 * Runs an HTTPS endpoint for tests on top of LoopbackServer. make_context builds a fresh P-256 key
 * and a self-signed certificate once, and LoopbackServer hands each accepted connection to serve
 * on one of its threads. serve peeks at the first byte to tell a TLS handshake from clear text and
 * records every request byte it can read. It counts finished handshakes and replies with a fixed
 * HTTP answer once a request head is complete. The counter and the recorded bytes are shared
 * between server threads and the test thread, so every access takes mu_.
 */
#include "support/tls_server.hpp"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <sys/socket.h>

#include <csignal>
#include <stdexcept>

namespace brx::test {
namespace {

// Wraps an OpenSSL free function as a unique_ptr deleter, so each owned object below is released
// on every return path, including the exceptions thrown by require.
template <auto Free>
struct Freer {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Freer<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Freer<BIO_free>>;
using SslPtr = std::unique_ptr<SSL, Freer<SSL_free>>;

// The TLS record content type for a handshake; a ClientHello record starts with it, so any other
// first byte means the client is not speaking TLS.
constexpr unsigned char kHandshakeRecord = 0x16;

// Turns each failed OpenSSL step into an exception naming that step, so a setup failure surfaces
// in the test that built the server.
void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("TLS test server: ") + what);
}

void add_extension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is its own issuer and subject, as it signs itself.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  require(ext != nullptr && X509_add_ext(cert, ext, -1) == 1, "certificate extension");
  X509_EXTENSION_free(ext);
}

// Valid from an hour ago for a day, for the address the tests connect to.
CertPtr self_signed_certificate(EVP_PKEY* key) {
  CertPtr cert(X509_new());
  require(cert != nullptr, "certificate");
  // The version field is zero-based, so 2 means X.509 v3, the version that carries the extensions
  // added below.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Starting an hour in the past keeps small clock differences from making the certificate not yet
  // valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  require(X509_set_pubkey(cert.get(), key) == 1, "public key");
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  add_extension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1");
  // Marked as a CA so the one certificate can be both the root a client is told to trust and the
  // leaf the server presents.
  add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  require(X509_sign(cert.get(), key, EVP_sha256()) > 0, "signature");
  return cert;
}

std::string pem_of(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  require(bio != nullptr && PEM_write_bio_X509(bio.get(), cert) == 1, "PEM");
  char* data = nullptr;
  // The memory BIO reports a pointer and a length, and the copy is bounded by that length rather
  // than by a terminator.
  const long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

// Content-Length 2 counts the two bytes of "[]"; Connection: close tells the client that no second
// request is served on this connection.
constexpr std::string_view kAnswer =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n[]";

}  // namespace

struct TlsServer::Context {
  SSL_CTX* ctx = nullptr;
  std::string certificate_pem;
  ~Context() { SSL_CTX_free(ctx); }
};

std::unique_ptr<TlsServer::Context> TlsServer::make_context() {
  auto context = std::make_unique<Context>();
  // A new key is made for each server, so no two servers share a key or a certificate.
  KeyPtr key(EVP_EC_gen("P-256"));
  require(key != nullptr, "key");
  CertPtr cert = self_signed_certificate(key.get());
  context->certificate_pem = pem_of(cert.get());
  context->ctx = SSL_CTX_new(TLS_server_method());
  require(context->ctx != nullptr, "context");
  require(SSL_CTX_use_certificate(context->ctx, cert.get()) == 1, "certificate in use");
  require(SSL_CTX_use_PrivateKey(context->ctx, key.get()) == 1, "key in use");
  return context;
}

// context_ is declared before server_, so it is fully built before the first connection can reach
// serve, which reads context_->ctx.
TlsServer::TlsServer() : context_(make_context()), server_([this](int fd, std::size_t) { serve(fd); }) {
  // A client that gives up mid-handshake must not end the test process when the
  // library writes to its closed socket.
  std::signal(SIGPIPE, SIG_IGN);
}

// Stopping the server first ensures no thread is still inside serve while the other members are
// destroyed.
TlsServer::~TlsServer() { server_.stop(); }

const std::string& TlsServer::certificate_pem() const { return context_->certificate_pem; }

std::string TlsServer::base_url(std::string_view prefix) const {
  return "https://127.0.0.1:" + std::to_string(port()) + std::string(prefix);
}

std::size_t TlsServer::handshake_count() const {
  std::lock_guard lock(mu_);
  return handshakes_;
}

std::string TlsServer::request_bytes() const {
  std::lock_guard lock(mu_);
  return request_bytes_;
}

void TlsServer::record(std::string_view bytes) {
  std::lock_guard lock(mu_);
  request_bytes_.append(bytes);
}

void TlsServer::serve(int fd) {
  char buf[16384];
  unsigned char first = 0;
  // MSG_PEEK leaves the byte in the socket, so SSL_accept still reads the whole ClientHello. A
  // connection closed before sending anything is dropped without being recorded.
  if (!server_.wait_readable(fd) || ::recv(fd, &first, 1, MSG_PEEK) != 1) return;
  if (first != kHandshakeRecord) {
    // Not TLS: whatever the client sends is readable as it is.
    for (ssize_t n; server_.wait_readable(fd) && (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
      record(std::string_view(buf, static_cast<std::size_t>(n)));
    }
    return;
  }
  SslPtr ssl(SSL_new(context_->ctx));
  // A failed handshake, for example one where the client rejects the certificate, returns here and
  // is not counted.
  if (ssl == nullptr || SSL_set_fd(ssl.get(), fd) != 1 || SSL_accept(ssl.get()) != 1) return;
  {
    std::lock_guard lock(mu_);
    ++handshakes_;
  }
  std::string head;
  // head accumulates the decrypted bytes across reads, so a blank line split over two reads (one
  // "\r\n" at the end of the first and one at the start of the next) is still found.
  for (int n; (n = SSL_read(ssl.get(), buf, sizeof buf)) > 0;) {
    record(std::string_view(buf, static_cast<std::size_t>(n)));
    head.append(buf, static_cast<std::size_t>(n));
    if (head.find("\r\n\r\n") != std::string::npos) {
      // The answer goes out as soon as the head ends; any body is not waited for.
      SSL_write(ssl.get(), kAnswer.data(), static_cast<int>(kAnswer.size()));
      SSL_shutdown(ssl.get());
      return;
    }
  }
}

}  // namespace brx::test
