// A small HTTP/1.1 server on 127.0.0.1 with an ephemeral port, for the tests
// that download: each connection is answered on a thread of its own by the
// derived class's Answer, which gets the request's path.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace lmf::e2e {

// The test build links no socket library: take Winsock's calls at run time.
struct Winsock {
  Winsock() : dll(LoadLibraryA("ws2_32.dll")) {}
  template <typename F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
  }
  HMODULE dll;
};
inline const Winsock& Ws() {
  static Winsock ws;
  return ws;
}
#define WS(name) (::lmf::e2e::Ws().Get<decltype(&::name)>(#name))

class LoopbackServer {
 public:
  LoopbackServer() {
    WSADATA wsa;
    WS(WSAStartup)(MAKEWORD(2, 2), &wsa);
    listener_ = WS(socket)(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = WS(htonl)(INADDR_LOOPBACK);
    WS(bind)(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int len = sizeof addr;
    WS(getsockname)(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = WS(ntohs)(addr.sin_port);
    WS(listen)(listener_, 16);
  }
  virtual ~LoopbackServer() { Stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int Requests() const { return requests_; }

  // A port on which nobody listens.
  static int RefusedPort() {
    SOCKET s = WS(socket)(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = WS(htonl)(INADDR_LOOPBACK);
    WS(bind)(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int len = sizeof addr;
    WS(getsockname)(s, reinterpret_cast<sockaddr*>(&addr), &len);
    WS(closesocket)(s);
    return WS(ntohs)(addr.sin_port);
  }

 protected:
  // Starts answering; the derived class calls it once it is whole, and calls
  // Stop in its destructor, before its own members go.
  void Start() {
    thread_ = std::thread([this] { Serve(); });
  }
  void Stop() {
    if (stopping_.exchange(true)) return;
    WS(closesocket)(listener_);
    if (thread_.joinable()) thread_.join();
    for (std::thread& t : connections_) t.join();
    WS(WSACleanup)();
  }
  bool Stopping() const { return stopping_; }

  // Answers one request for `path` on `c`; the connection is closed after.
  virtual void Answer(SOCKET c, const std::string& path) = 0;

  static bool SendAll(SOCKET c, const std::string& data) {
    for (std::size_t off = 0; off < data.size();) {
      int n = WS(send)(c, data.data() + off, static_cast<int>(data.size() - off), 0);
      if (n <= 0) return false;
      off += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  void Serve() {
    for (;;) {
      SOCKET c = WS(accept)(listener_, nullptr, nullptr);
      if (c == INVALID_SOCKET) return;
      connections_.emplace_back([this, c] { Handle(c); });
    }
  }
  void Handle(SOCKET c) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      int n = WS(recv)(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    ++requests_;
    std::string path;
    const std::size_t sp = request.find(' ');
    if (sp != std::string::npos) path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
    Answer(c, path);
    WS(shutdown)(c, SD_SEND);
    WS(closesocket)(c);
  }

  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::vector<std::thread> connections_;
};

}  // namespace lmf::e2e
