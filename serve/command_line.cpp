/*
 * Turns the argument vector into filled options, or into an exit status when the process should
 * end at once. CLI11 does the first pass with its range checks, while the address and the sizes
 * arrive as plain text and are converted afterwards by parse_listen and parse_size, which report
 * malformed text as nullopt. Limits that depend on each other are compared only once they are
 * numbers, so the order of those steps matters: the body limit first, then total memory, then one
 * client's share.
 */
#include "command_line.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstring>
#include <iostream>

#include "calc/text.h"
#include "host_check.h"
#include "table/processors.h"

namespace gascalc_serve {

namespace {

// The whole text must be the number: `p == end` turns down "80a". `port` may be overwritten even
// when the result is false, as with 70000, so a caller must drop it then.
bool parse_port(const std::string& text, int& port) {
  if (text.empty() || text.size() > 5) return false;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, port);
  return ec == std::errc() && p == end && port >= 0 && port <= 65535;
}

}  // namespace

std::optional<listen_address> parse_listen(const std::string& text) {
  listen_address a;
  // The last colon separates the port, so "[::1]:8080" splits into "[::1]" and 8080 although the
  // address has colons of its own. ":8080" leaves an empty host, which inet_pton turns down below.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || !parse_port(text.substr(colon + 1), a.port)) return {};
  std::string host = text.substr(0, colon);
  if (host == "localhost") host = "127.0.0.1";
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<uint16_t>(a.port));
    if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6.sin6_addr) != 1) return {};
    a.loopback = IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr);
    // sockaddr_storage has room for either family; `length` records how much of it counts.
    std::memcpy(&a.addr, &v6, sizeof v6);
    a.length = sizeof v6;
  } else {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(a.port));
    if (inet_pton(AF_INET, host.c_str(), &v4.sin_addr) != 1) return {};
    a.loopback = (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
    std::memcpy(&a.addr, &v4, sizeof v4);
    a.length = sizeof v4;
  }
  a.host = host;
  return a;
}

// Digits come first, and what from_chars leaves over is the suffix. "64MiB" gives 64 and "mib";
// the 'm' sets the shift to 20, "ib" is cleared, and the result is 64 << 20 = 67108864. "64iB" is
// refused, since "ib" counts only after a unit letter.
std::optional<size_t> parse_size(const std::string& text) {
  size_t value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || p == text.data()) return {};
  std::string suffix =
      gascalc::text::ascii_lower(std::string_view(p, static_cast<size_t>(end - p)));
  int shift = 0;
  if (!suffix.empty() && (suffix[0] == 'k' || suffix[0] == 'm' || suffix[0] == 'g')) {
    shift = suffix[0] == 'k' ? 10 : suffix[0] == 'm' ? 20 : 30;
    suffix.erase(0, 1);
    if (suffix == "ib") suffix.clear();
  }
  if (!suffix.empty() && suffix != "b") return {};
  // Tested before shifting, so that no high bits are lost. For G the bound is 2^32: 4294967296G is
  // exactly 2^62 and passes, one more is refused.
  if (value > (size_t{1} << (62 - shift))) return {};
  return value << shift;
}

std::optional<int> parse_options(int argc, char** argv, serve_options& opt) {
  std::string listen = "127.0.0.1:8080";
  std::string max_body = "64M";
  std::string max_memory = "1G";
  std::string min_rate = "1K";
  std::string per_client;
  CLI::App app{
      "Serves the gas calculation as a web page at / and as an HTTP API under /api/v1/:\n"
      "evaluate (GET with p, t, den, co2, n2; POST with JSON), table (POST a table, get\n"
      "gascalc-batch's output), and /healthz. See gascalc-serve(1).",
      "gascalc-serve"};
  app.add_option("--listen", listen,
                 "Listen on ADDR:PORT (IPv4, localhost or [IPv6]; port 0: any free port); "
                 "default 127.0.0.1:8080")
      ->type_name("ADDR:PORT");
  app.add_option("--threads", opt.threads,
                 "Serve with N event threads and compute on N threads (default: the processors "
                 "this process may run on)")
      ->check(CLI::Range(1, 1024))
      ->type_name("N");
  app.add_option("--max-body", max_body,
                 "Refuse request bodies over SIZE with 413 (K, M, G: powers of 1024); default 64M")
      ->type_name("SIZE");
  app.add_option("--max-memory", max_memory,
                 "Hold at most SIZE for all requests at once (bodies, answers and the work "
                 "between); past it 503 (default 1G)")
      ->type_name("SIZE");
  app.add_option("--max-memory-per-client", per_client,
                 "Hold at most SIZE for the requests of one client address (default: a quarter "
                 "of --max-memory, at least --max-body; 0: no share)")
      ->type_name("SIZE");
  // An option bound to a vector would otherwise go on taking the arguments after its first value;
  // here each use takes one.
  app.add_option("--allow-host", opt.allow_hosts,
                 "Also answer requests whose Host is NAME (repeatable)")
      ->type_name("NAME")
      ->allow_extra_args(false);
  app.add_option("--allow-origin", opt.allow_origins,
                 "Also take POSTs from pages of ORIGIN, as browsers write it: "
                 "https://gas.example (repeatable)")
      ->type_name("ORIGIN")
      ->allow_extra_args(false);
  app.add_option("--timeout", opt.timeout, "Close a connection silent for SECONDS (default 10)")
      ->check(CLI::Range(1, 3600))
      ->type_name("SECONDS");
  app.add_option("--header-timeout", opt.header_timeout,
                 "Close a connection whose request line and headers take over SECONDS in all "
                 "(default 10)")
      ->check(CLI::Range(1, 3600))
      ->type_name("SECONDS");
  app.add_option("--min-body-rate", min_rate,
                 "Close a connection whose body brings less than SIZE a second over any "
                 "--timeout seconds (default 1K; 0: no minimum)")
      ->type_name("SIZE");
  app.add_option("--max-connections", opt.max_connections,
                 "Hold at most N connections at once; more are closed at once (default 1000)")
      ->check(CLI::Range(1, 1000000))
      ->type_name("N");
  app.add_option("--max-per-client", opt.max_per_client,
                 "Hold at most N connections of one client address (default 64; 0: no limit)")
      ->check(CLI::Range(0, 1000000))
      ->type_name("N");
  app.add_option("--drain-timeout", opt.drain_timeout,
                 "On SIGTERM, SIGINT or SIGHUP give requests in flight SECONDS to finish "
                 "(default 10)")
      ->check(CLI::Range(0, 3600))
      ->type_name("SECONDS");
  app.add_flag("-q,--quiet", opt.quiet, "Write no access log");
  app.set_version_flag("--version", std::string("gascalc-serve ") + GASCALC_VERSION);
  auto usage_error = [](const std::string& message) {
    std::cerr << "gascalc-serve: " << message
              << "\nTry 'gascalc-serve --help' for more information.\n";
    return 2;
  };
  // CLI11 would take the next argument as the value of "--allow-host=".
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // What follows "--" is not read as an option, so the scan ends here.
    if (arg == "--") break;
    if (arg == "--allow-host=" || arg == "--allow-origin=") {
      return usage_error(arg.substr(0, arg.size() - 1) + ": an empty name");
    }
  }
  // Help and version requests are exceptions derived from ParseError, so their handlers must come
  // first, or both would end as usage errors with status 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << '\n';
    return 0;
  } catch (const CLI::ParseError& e) {
    return usage_error(e.what());
  }
  const auto address = parse_listen(listen);
  if (!address) return usage_error("--listen: not ADDR:PORT: '" + listen + "'");
  // `opt` is filled step by step, so after a usage error it may hold some of the new values and
  // must not be used.
  opt.listen = *address;
  const auto size = parse_size(max_body);
  if (!size) return usage_error("--max-body: not a size: '" + max_body + "'");
  opt.max_body = *size;
  const auto memory = parse_size(max_memory);
  if (!memory) return usage_error("--max-memory: not a size: '" + max_memory + "'");
  opt.max_memory = *memory;
  if (opt.max_memory < opt.max_body) return usage_error("--max-memory is below --max-body");
  // A client's share: a quarter, and room for a body of --max-body.
  opt.max_memory_per_client = std::max(opt.max_memory / 4, opt.max_body);
  if (!per_client.empty()) {
    const auto share = parse_size(per_client);
    if (!share) return usage_error("--max-memory-per-client: not a size: '" + per_client + "'");
    // 0 is let through because it means no share; any other value must have room for the largest
    // body.
    if (*share != 0 && *share < opt.max_body) {
      return usage_error("--max-memory-per-client is below --max-body");
    }
    // A share above the total is cut to it, so 2G under a total of 1G becomes 1G, while 0 stays 0.
    opt.max_memory_per_client = std::min(*share, opt.max_memory);
  }
  const auto rate = parse_size(min_rate);
  if (!rate) return usage_error("--min-body-rate: not a size: '" + min_rate + "'");
  opt.min_body_rate = *rate;
  for (const std::string& name : opt.allow_hosts) {
    // An empty value passed as an argument of its own gets past the scan for "--allow-host="
    // above.
    if (name.empty()) return usage_error("--allow-host: an empty name");
    // Only the form is tested here, and the name is stored as given; host_check drops its port and
    // trailing dot later.
    if (host_check::name_of(name).empty()) {
      return usage_error("--allow-host: not a name or an address with an optional port: '" + name +
                         "'");
    }
  }
  for (const std::string& origin : opt.allow_origins) {
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    if (origin.rfind("http://", 0) != 0 && origin.rfind("https://", 0) != 0) {
      return usage_error(
          "--allow-origin: not an origin as http://NAME[:PORT] or "
          "https://NAME[:PORT]: '" +
          origin + "'");
    }
  }
  // The option's range starts at 1, so 0 here means that it was not given.
  if (opt.threads == 0) opt.threads = gascalc_table::processor_count();
  return {};
}

}  // namespace gascalc_serve
