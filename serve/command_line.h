// The command line of gascalc-serve and the values it names: the address to
// listen on, sizes with their suffixes.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace gascalc_serve {

// An address to listen on, as resolved from "ADDR:PORT".
struct listen_address {
  sockaddr_storage addr{};
  socklen_t length = 0;
  std::string host;  // as written in a URL: "127.0.0.1", "[::1]"
  int port = 0;
  bool loopback = false;  // 127.0.0.0/8 or ::1
};

// Reads "ADDR:PORT": a numeric IPv4 address, "localhost" (127.0.0.1), or an
// IPv6 address in brackets, then a port 0 to 65535 (0: any free port). No
// name lookup. nullopt when malformed.
std::optional<listen_address> parse_listen(const std::string& text);

// Reads a size in bytes: digits, then optionally K, M or G (powers of 1024),
// with an optional "iB" or "B" after them, in any case: "65536", "512K",
// "64M", "64MiB", "1G". nullopt when malformed or over 2^62.
std::optional<size_t> parse_size(const std::string& text);

struct serve_options {
  listen_address listen;
  unsigned threads = 0;  // event threads and compute threads; 0: the processors
  size_t max_body = size_t{64} << 20;
  size_t max_memory = size_t{1} << 30;  // what all requests hold at once
  size_t max_memory_per_client = 0;     // what one client address's hold; 0: no share
  std::vector<std::string> allow_hosts;
  std::vector<std::string> allow_origins;  // pages of these origins may POST
  unsigned timeout = 10;                   // seconds a connection may stay silent
  unsigned header_timeout = 10;            // seconds for a request's line and headers, in all
  size_t min_body_rate = 1024;             // bytes a second, over each `timeout` seconds of a body
  unsigned max_connections = 1000;
  unsigned max_per_client = 64;  // connections of one client address; 0: no limit
  unsigned drain_timeout = 10;   // seconds requests in flight may take after SIGTERM
  bool quiet = false;
};

// The options of `argv`. Returns the exit status to end with at once (0 after
// --help or --version, 2 after a usage error, both written out), or nullopt to
// go on with `opt` filled.
std::optional<int> parse_options(int argc, char** argv, serve_options& opt);

}  // namespace gascalc_serve
