// What the server holds against: other Host names, large requests, slow
// clients, its stop on SIGTERM, SIGINT or SIGHUP, and its command line.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http_client.h"
#include "process.h"
#include "server_process.h"

using namespace gascalc_serve_test;

namespace {

using clock_type = std::chrono::steady_clock;

const std::string evaluate = "/api/v1/evaluate?p=5&t=300&den=0.7&co2=1&n2=1";
const std::string record_json = R"({"p":5,"t":300,"den":0.7,"co2":1,"n2":1})";

int status_with_host(int port, const std::string& host, const std::string& version = "1.1",
                     const std::string& path = "/") {
  std::string raw = "GET " + path + " HTTP/" + version + "\r\n";
  if (!host.empty()) raw += "Host: " + host + "\r\n";
  return round_trip(port, raw + "\r\n").status;
}

TEST(ServeLimits, HostMustBeTheServersName) {
  server_process loopback;
  server_process allowing({"--allow-host", "gas.example", "--allow-host", "10.0.0.7:8080"});
  const std::string port = std::to_string(loopback.port());
  const struct {
    server_process* server;
    std::string host;
    int status;
  } rows[] = {
      {&loopback, "127.0.0.1:" + port, 200},
      {&loopback, "127.0.0.1", 200},
      {&loopback, "localhost:" + port, 200},
      {&loopback, "LocalHost", 200},
      {&loopback, "localhost.", 200},
      {&loopback, "[::1]:" + port, 200},
      {&loopback, "evil.example", 403},
      {&loopback, "evil.example:" + port, 403},
      {&loopback, "127.0.0.1.evil.example", 403},
      {&loopback, "localhost.evil.example", 403},
      {&loopback, "127.0.0.2", 403},
      // Not a name with an optional port 1 to 65535: 400.
      {&loopback, "[::1]evil", 400},
      {&loopback, "127.0.0.1:abc", 400},
      {&loopback, "127.0.0.1:99999", 400},
      {&loopback, "127.0.0.1:0", 400},
      {&loopback, "127.0.0.1:", 400},
      {&loopback, "localhost:80:80", 400},
      {&loopback, "local host", 400},
      {&allowing, "gas.example", 200},
      {&allowing, "GAS.example:8080", 200},
      {&allowing, "10.0.0.7", 200},
      {&allowing, "localhost", 200},
      {&allowing, "gas.example.evil", 403},
      {&allowing, "other.example", 403},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(status_with_host(row.server->port(), row.host), row.status) << row.host;
  }
  // HTTP/1.0 may leave the Host out: refused too.
  EXPECT_EQ(status_with_host(loopback.port(), "", "1.0"), 403);
  // /healthz computes nothing and is answered whatever the Host, for a
  // load balancer that probes by address.
  EXPECT_EQ(status_with_host(loopback.port(), "10.1.2.3", "1.1", "/healthz"), 200);
  EXPECT_EQ(status_with_host(allowing.port(), "other.example", "1.1", "/healthz"), 200);
  EXPECT_EQ(status_with_host(loopback.port(), "", "1.0", "/healthz"), 200);
  EXPECT_NE(get(loopback.port(), "/healthz").status, 0);
}

TEST(ServeLimits, LargeRequestsAreRefusedAndServingGoesOn) {
  server_process server({"--max-body", "1K"});
  ASSERT_NE(server.port(), 0) << server.err();
  const std::string table_row = "5,300,0.7,1,1\n";
  std::string at_limit;
  while (at_limit.size() + table_row.size() <= 1024) at_limit += table_row;
  const std::string over(2000, '5');
  // Announced by Content-Length: refused before the body is read.
  EXPECT_EQ(post(server.port(), "/api/v1/table", over, "text/csv").status, 413);
  EXPECT_EQ(post(server.port(), "/api/v1/evaluate", std::string(1025, ' ') + record_json,
                 "application/json")
                .status,
            413);
  // Chunked: refused once the body passes the limit.
  std::string chunked =
      "POST /api/v1/table HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: text/csv\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (int i = 0; i < 4; ++i) chunked += "200\r\n" + std::string(512, '1') + "\r\n";
  chunked += "0\r\n\r\n";
  const reply r = round_trip(server.port(), chunked);
  EXPECT_EQ(r.status, 413);
  EXPECT_NE(r.body.find("over the limit of 1 KiB"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("\"id\":\"body_over_limit\",\"message_ru\":\"файл (тело запроса) "
                        "больше, чем принимает сервер: предел 1 KiB (gascalc-serve --max-body)\""),
            std::string::npos)
      << r.body;
  // At the limit: answered.
  EXPECT_EQ(post(server.port(), "/api/v1/table", at_limit, "text/csv").status, 200);
  // Headers past what a connection may hold.
  const reply big_header =
      round_trip(server.port(), "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " +
                                    std::string(size_t{100} << 10, 'a') + "\r\n\r\n");
  EXPECT_EQ(big_header.status, 431);
  EXPECT_NE(big_header.body.find("request line and headers over 64 KiB"), std::string::npos);
  const reply long_target =
      round_trip(server.port(), "GET /" + std::string(size_t{100} << 10, 'a') +
                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(long_target.status, 414);
  EXPECT_NE(long_target.body.find("request target over 16 KiB"), std::string::npos);
  // And the server still answers.
  EXPECT_EQ(get(server.port(), evaluate).status, 200);
}

// What requests hold at once stays within --max-memory: past it 503, and
// the memory comes back when a request ends.
TEST(ServeLimits, MemoryBudgetOfAllRequests) {
  // Room for one table's body, work (a chunk or two: few rows, blank lines)
  // and answer, not for two bodies.
  server_process server(
      {"--max-body", "1500K", "--max-memory", "2600K", "--max-memory-per-client", "0"});
  ASSERT_NE(server.port(), 0) << server.err();
  const std::string table = "5,300,0.7,1,1" + std::string((1490 << 10) - 13, '\n');
  const std::string full = request_text("POST", "/api/v1/table", table, "text/csv");
  connection holding(server.port());
  ASSERT_TRUE(holding.send(full.substr(0, full.size() - 1000)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const reply busy = post(server.port(), "/api/v1/table", table, "text/csv");
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(busy.header("retry-after"), "1");
  EXPECT_NE(busy.body.find("hold the server's 2600 KiB"), std::string::npos) << busy.body;
  // Requests without a body go on.
  EXPECT_EQ(get(server.port(), evaluate).status, 200);
  ASSERT_TRUE(holding.send(full.substr(full.size() - 1000)));
  EXPECT_EQ(holding.read().status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(post(server.port(), "/api/v1/table", table, "text/csv").status, 200);
}

// 200 clients hold connections with half a request sent, some in the
// headers, some in the body; on two threads a normal request is still
// answered at once.
TEST(ServeLimits, SlowClientsStarveNobody) {
  server_process server({"--threads", "2", "--quiet", "--max-per-client", "0"});
  ASSERT_NE(server.port(), 0) << server.err();
  std::vector<std::unique_ptr<connection>> slow;
  for (int i = 0; i < 200; ++i) {
    auto c = std::make_unique<connection>(server.port());
    ASSERT_TRUE(c->connected()) << i;
    const std::string full =
        request_text("POST", "/api/v1/evaluate", record_json, "application/json");
    const size_t half = i % 2 == 0 ? 30 : full.size() - record_json.size() / 2;
    ASSERT_TRUE(c->send(full.substr(0, half))) << i;
    slow.push_back(std::move(c));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (int round = 0; round < 5; ++round) {
    const auto start = clock_type::now();
    const reply r = round_trip(server.port(), request_text("GET", evaluate), 1000);
    const auto took = clock_type::now() - start;
    EXPECT_EQ(r.status, 200) << round;
    EXPECT_LT(took, std::chrono::seconds(1)) << round;
  }
  // The slow ones finish their requests and are answered too.
  for (size_t i = 0; i < slow.size(); i += 50) {
    const std::string full =
        request_text("POST", "/api/v1/evaluate", record_json, "application/json");
    const size_t half = i % 2 == 0 ? 30 : full.size() - record_json.size() / 2;
    ASSERT_TRUE(slow[i]->send(full.substr(half)));
    EXPECT_EQ(slow[i]->read(5000).status, 200) << i;
  }
}

// An idle connection is closed after --timeout.
TEST(ServeLimits, SilentConnectionsAreClosed) {
  server_process server({"--timeout", "1", "--quiet"});
  connection c(server.port());
  ASSERT_TRUE(c.send("GET /healthz HTTP/1.1\r\n"));
  const auto start = clock_type::now();
  const reply r = c.read(5000);
  EXPECT_EQ(r.status, 0);
  EXPECT_LT(clock_type::now() - start, std::chrono::seconds(4));
}

TEST(ServeLimits, StopFinishesRequestsInFlight) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    server_process server;
    ASSERT_NE(server.port(), 0) << server.err();
    // A request whose body is half sent when the signal comes.
    connection c(server.port());
    const std::string full =
        request_text("POST", "/api/v1/evaluate", record_json, "application/json");
    const size_t half = full.size() - record_json.size() / 2;
    ASSERT_TRUE(c.send(full.substr(0, half)));
    // An idle connection, its request answered before the signal.
    connection idle(server.port());
    ASSERT_TRUE(idle.send(request_text("GET", "/healthz")));
    EXPECT_EQ(idle.read().status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    server.signal(sig);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(server.wait_exit(0), -1) << "exited with a request in flight";
    ASSERT_TRUE(c.send(full.substr(half)));
    const reply r = c.read(5000);
    EXPECT_EQ(r.status, 200) << sig;
    EXPECT_NE(r.body.find("\"z\":[0.9147348652307955]"), std::string::npos) << r.body;
    EXPECT_EQ(r.header("connection"), "close");
    EXPECT_EQ(server.wait_exit(5000), 0) << sig << server.err();
    EXPECT_NE(server.err().find("finishing 1 requests in flight"), std::string::npos)
        << server.err();
  }
}

// A stop amid every kind of request (refused at their head, half read,
// pipelined, refused with a body, computing) neither crashes nor leaks:
// the exit is 0, and under the sanitizers (LeakSanitizer at exit) nothing
// is reported. Looped, as a fault here shows now and then.
TEST(ServeLimits, StopAmidAnyMixOfRequests) {
  const std::string table = [] {
    std::string t = "p,t,den,co2,n2\n";
    for (int i = 0; i < 20000; ++i) t += "5,300,0.7,1,1\n";
    return t;
  }();
  const std::string full =
      request_text("POST", "/api/v1/evaluate", record_json, "application/json");
  const std::string mixes[] = {
      "GET /api/v1/evaluate?" + std::string(20000, '&') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
      "GET /api/v1/evaluate?p=" + std::string(20000, '5') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
      "POST /api/v1/table HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length : 40\r\n\r\n" +
          request_text("GET", "/healthz"),
      "GET /healthz HTTP/1.1\r\nHost",   // half a head
      full.substr(0, full.size() - 10),  // half a body
      request_text("GET", evaluate) + request_text("GET", "/healthz") + full.substr(0, 40),
      request_text("POST", "/api/v1/evaluate", std::string(100000, ' '), "application/json",
                   "evil.example"),
      request_text("POST", "/api/v1/table?summary=yes", table, "text/csv"),
  };
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  for (int round = 0; round < 6; ++round) {
    server_process server({"--threads", "4", "--drain-timeout", "1", "--quiet"});
    ASSERT_NE(server.port(), 0) << server.err();
    std::vector<std::unique_ptr<connection>> clients;
    for (int i = 0; i < 80; ++i) {
      clients.push_back(std::make_unique<connection>(server.port()));
      clients.back()->send(mixes[static_cast<size_t>(i) % std::size(mixes)]);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50 * (round % 3)));
    const int sig = signals[round % 3];
    server.signal(sig);
    EXPECT_EQ(server.wait_exit(10000), 0) << "round " << round << " signal " << sig << "\n"
                                          << server.err();
    EXPECT_EQ(server.err().find("Sanitizer"), std::string::npos) << server.err();
    EXPECT_EQ(server.err().find("runtime error"), std::string::npos) << server.err();
  }
}

TEST(ServeLimits, CommandLine) {
  const struct {
    std::vector<std::string> args;
    std::string err;  // what standard error says
  } rows[] = {
      {{"--listen", "example.com:80"}, "--listen: not ADDR:PORT: 'example.com:80'"},
      {{"--listen", "127.0.0.1"}, "--listen: not ADDR:PORT"},
      {{"--listen", "127.0.0.1:65536"}, "--listen: not ADDR:PORT"},
      {{"--max-body", "64X"}, "--max-body: not a size: '64X'"},
      {{"--threads", "0"}, "--threads"},
      {{"--allow-host", ""}, "--allow-host: an empty name"},
      {{"--allow-host=", "--threads", "0"}, "--allow-host: an empty name"},
      {{"--allow-host", "a", "b"}, "not expected: b"},
      {{"--allow-origin", "gas.example"}, "--allow-origin: not an origin"},
      {{"--min-body-rate", "fast"}, "--min-body-rate: not a size"},
      {{"--max-body", "2G"}, "--max-memory is below --max-body"},
      {{"--max-memory-per-client", "1M"}, "--max-memory-per-client is below --max-body"},
      {{"--max-memory-per-client", "lots"}, "--max-memory-per-client: not a size"},
      {{"--allow-host", "gas.example:99999"}, "--allow-host: not a name or an address"},
      {{"--bogus"}, "--bogus"},
  };
  for (const auto& row : rows) {
    server_process server(row.args);
    EXPECT_EQ(server.wait_exit(5000), 2) << row.args[0];
    EXPECT_NE(server.err().find(row.err), std::string::npos) << server.err();
  }
  for (const char* flag : {"--help", "--version"}) {
    gascalc_test::run_options options;
    options.args = {flag};
    const gascalc_test::run_result r = gascalc_test::run_program("", options, GASCALC_SERVE_EXE);
    EXPECT_EQ(r.exit_status, 0) << flag;
    EXPECT_NE(r.out.find("gascalc-serve"), std::string::npos) << r.out;
  }
  // The threads: as many as the processors it may run on.
  cpu_set_t mine;
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  const int expected = std::min(2, CPU_COUNT(&mine));
  server_process on_two({}, 0, 2);
  EXPECT_NE(on_two.err().find("/ with " + std::to_string(expected) + " threads"), std::string::npos)
      << on_two.err();
  // The port taken: a message and status 1.
  server_process first;
  server_process second({"--listen", "127.0.0.1:" + std::to_string(first.port())});
  EXPECT_EQ(second.wait_exit(5000), 1);
  EXPECT_NE(second.err().find("cannot listen on 127.0.0.1:" + std::to_string(first.port())),
            std::string::npos)
      << second.err();
}

}  // namespace
