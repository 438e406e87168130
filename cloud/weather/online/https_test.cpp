// The services are reached over HTTPS: the client speaks TLS and refuses a server whose
// certificate the system does not trust (here a self-signed one made for the test).
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <filesystem>
#include <random>
#include <thread>

#include "cloud/weather/online/http_get.hpp"

using namespace tessaray::cloud::weather::online;
namespace fs = std::filesystem;

namespace {

// A key and a self-signed certificate for 127.0.0.1, valid for an hour, written as PEM files.
bool write_self_signed(const fs::path& cert_file, const fs::path& key_file) {
  // The size is in bits.
  EVP_PKEY* key = EVP_RSA_gen(2048);
  X509* cert = X509_new();
  bool ok = key && cert;
  if (ok) {
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Both times are offsets in seconds from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    // This name still belongs to the certificate: edits change it in place, and it must not be
    // freed here.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    // Issuer and subject being equal is what makes the certificate self-issued; signing with its
    // own key completes that.
    X509_set_issuer_name(cert, name);
    // Signing comes last because the signature covers the fields set above.
    ok = X509_sign(cert, key, EVP_sha256()) > 0;
  }
  if (ok) {
    BIO* c = BIO_new_file(cert_file.c_str(), "w");
    BIO* k = BIO_new_file(key_file.c_str(), "w");
    ok = c && k && PEM_write_bio_X509(c, cert) &&
         PEM_write_bio_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
    // Freeing also closes the files, so their content is complete before the server loads them.
    BIO_free(c);
    BIO_free(k);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

TEST(HttpGet, AnHttpsServerWithAnUntrustedCertificateIsRefused) {
  // The random suffix keeps runs at the same time out of each other's files.
  const auto dir = fs::temp_directory_path() / ("tx-https-test-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  ASSERT_TRUE(write_self_signed(dir / "cert.pem", dir / "key.pem"));
  httplib::SSLServer server((dir / "cert.pem").c_str(), (dir / "key.pem").c_str());
  ASSERT_TRUE(server.is_valid());
  int requests = 0;
  server.Get("/api/v5_3/tmy", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.set_content("{}", "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listening([&] { server.listen_after_bind(); });
  for (int i = 0; i < 2000 && !server.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // The path in the base and the one given join to "/api/v5_3/tmy", the route above, so a missing
  // route cannot explain a failure.
  const auto answer = http_get("https://127.0.0.1:" + std::to_string(port) + "/api/v5_3", "/tmy?lat=1&lon=2");
  // Server and thread are ended before the assertions: a failed ASSERT returns at once, and
  // destroying a thread not yet joined would end the program. After the join the counter can be
  // read without a lock.
  server.stop();
  listening.join();
  fs::remove_all(dir);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "the server's certificate could not be verified");
  // The handshake fails before any request is sent, so the handler never ran.
  EXPECT_EQ(requests, 0);
}

}  // namespace
