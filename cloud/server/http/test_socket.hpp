#pragma once
// A raw client socket for tests of clients that misbehave: requests are written byte for byte
// and every read is bounded by a socket time-out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace tessaray::cloud::testkit {

// A connected socket, closed at the end; reads give up after `guard`.
class Socket {
 public:
  explicit Socket(int port, std::chrono::milliseconds guard = std::chrono::seconds(5))
      : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    timeval tv{static_cast<time_t>(guard.count() / 1000),
               static_cast<suseconds_t>(guard.count() % 1000 * 1000)};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Socket() { ::close(fd_); }
  Socket(const Socket&) = delete;

  bool connected() const { return connected_; }
  // False when not all of it could be written (the server closed, or stopped reading until the
  // guard ran out).
  bool send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const auto n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  // One whole answer (headers and a Content-Length body); empty when the connection ended or
  // the guard ran out first.
  std::string answer(bool head = false) {
    while (true) {
      const auto end = data_.find("\r\n\r\n");
      if (end != std::string::npos) {
        std::size_t length = 0;
        if (const auto at = data_.find("Content-Length: "); !head && at != std::string::npos && at < end)
          length = std::stoul(data_.substr(at + 16));
        if (data_.size() >= end + 4 + length) {
          auto out = data_.substr(0, end + 4 + length);
          data_.erase(0, out.size());
          return out;
        }
      }
      if (!read_more()) return {};
    }
  }
  // True when the server closed the connection (as opposed to the guard running out).
  bool closed_by_server() {
    while (true) {
      char buf[4096];
      const auto n = ::recv(fd_, buf, sizeof buf, 0);
      if (n == 0) return true;
      if (n < 0) return errno == ECONNRESET;
      data_.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  bool read_more() {
    char buf[4096];
    const auto n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    data_.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  int fd_;
  bool connected_ = false;
  std::string data_;
};

}  // namespace tessaray::cloud::testkit
