// What the server holds against clients that try to get round its limits:
// bodies framed two ways, announced and never sent, error answers that
// echo, too many or too slow connections, bodies sent before the answer is
// read, pages of other sites, a computation beside a probe, a small limit
// of open files, and a stop with a client that never finishes.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http_client.h"
#include "server_process.h"

using namespace gascalc_serve_test;

namespace {

using clock_type = std::chrono::steady_clock;

// A probe's bound: 10 ms, and ten times that where a sanitizer slows every
// step of the server.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr double probe_ms = 100;
#else
constexpr double probe_ms = 10;
#endif

const std::string record_json = R"({"p":5,"t":300,"den":0.7,"co2":1,"n2":1})";

std::string head(const std::string& first_line, const std::string& headers) {
  return first_line + "\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

// Connections that announce the largest body and send only a little of it
// hold no more than that little: a small POST still fits.
TEST(ServeHostile, AnnouncedBodiesHoldNothing) {
  server_process server({"--max-body", "512K", "--max-memory", "1M", "--max-per-client", "0"});
  ASSERT_NE(server.port(), 0) << server.err();
  std::vector<std::unique_ptr<connection>> announcers;
  for (int i = 0; i < 20; ++i) {
    auto c = std::make_unique<connection>(server.port());
    ASSERT_TRUE(c->send(head("POST /api/v1/table HTTP/1.1",
                             "Content-Type: text/csv\r\nContent-Length: 524288\r\n") +
                        "5,300,0.7,1,1\n"));
    announcers.push_back(std::move(c));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const reply r = post(server.port(), "/api/v1/evaluate", record_json, "application/json");
  EXPECT_EQ(r.status, 200) << r.body;
}

// A body framed by both Content-Length and chunked, whose chunks far pass
// the length announced and the memory: refused on its head, and closed.
TEST(ServeHostile, LengthWithChunkedIsRefused) {
  server_process server({"--max-body", "96K", "--max-memory", "160K"});
  ASSERT_NE(server.port(), 0) << server.err();
  connection c(server.port());
  std::string raw = head("POST /api/v1/table HTTP/1.1",
                         "Content-Type: text/csv\r\nContent-Length: 10\r\n"
                         "Transfer-Encoding: chunked\r\n");
  ASSERT_TRUE(c.send(raw));
  const reply r = c.read(5000);
  EXPECT_EQ(r.status, 400) << r.body;
  EXPECT_NE(r.body.find("both Content-Length and Transfer-Encoding"), std::string::npos);
  EXPECT_TRUE(c.closed_by_server(5000));
}

// Each framing that two readers could take two ways: 400, JSON, and the
// connection closed; and a path that %00 would cut.
TEST(ServeHostile, AmbiguousFramingIsRefused) {
  server_process server;
  ASSERT_NE(server.port(), 0) << server.err();
  const std::string csv = "Content-Type: text/csv\r\n";
  const struct {
    std::string raw;
    std::string error;
  } rows[] = {
      {head("POST /api/v1/table HTTP/1.1", csv + "Content-Length: 14\r\nContent-Length: 5\r\n") +
           "5,300,0.7,1,1\n",
       "more than one Content-Length"},
      {head("POST /api/v1/table HTTP/1.1", csv + "Content-Length: 14\r\nContent-Length: 14\r\n") +
           "5,300,0.7,1,1\n",
       "more than one Content-Length"},
      {head("POST /api/v1/table HTTP/1.1",
            csv + "Content-Length: 14\r\nTransfer-Encoding: chunked\r\n") +
           "e\r\n5,300,0.7,1,1\n\r\n0\r\n\r\n",
       "both Content-Length and Transfer-Encoding"},
      {head("POST /api/v1/table HTTP/1.1", csv + "Transfer-Encoding: gzip\r\n") + "xxxx",
       "other than chunked"},
      {head("POST /api/v1/table HTTP/1.1", csv + "Transfer-Encoding: gzip, chunked\r\n") +
           "e\r\n5,300,0.7,1,1\n\r\n0\r\n\r\n",
       "other than chunked"},
      {head("POST /api/v1/table HTTP/1.0", csv + "Transfer-Encoding: chunked\r\n") +
           "e\r\n5,300,0.7,1,1\n\r\n0\r\n\r\n",
       "HTTP/1.0"},
      {"GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\n\r\n",
       "more than one Host"},
  };
  for (const auto& row : rows) {
    connection c(server.port());
    ASSERT_TRUE(c.send(row.raw));
    const reply r = c.read(5000);
    EXPECT_EQ(r.status, 400) << row.raw;
    EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8") << row.raw;
    EXPECT_NE(r.body.find(row.error), std::string::npos) << row.raw << r.body;
    EXPECT_TRUE(c.closed_by_server(5000)) << row.raw;
  }
  for (const std::string path : {"/healthz%00.html", "/api/v1/evaluate%00"}) {
    const reply r = get(server.port(), path + "?p=5&t=300&den=0.7&co2=1&n2=1");
    EXPECT_EQ(r.status, 400) << path;
    EXPECT_NE(r.body.find("%00"), std::string::npos) << r.body;
  }
  EXPECT_EQ(get(server.port(), "/healthz").status, 200);
}

// The HTTP library's own refusals (a chunk it cannot read, a head past what
// a connection holds) are in the access log with their status.
TEST(ServeHostile, LibraryRefusalsAreLogged) {
  server_process server;
  ASSERT_NE(server.port(), 0) << server.err();
  const reply bad_chunk =
      round_trip(server.port(), head("POST /api/v1/table HTTP/1.1",
                                     "Content-Type: text/csv\r\nTransfer-Encoding: chunked\r\n") +
                                    "zz\r\n\r\n");
  EXPECT_EQ(bad_chunk.status, 400);
  const reply huge_head = round_trip(
      server.port(), head("GET /healthz HTTP/1.1", "X-Pad: " + std::string(size_t{2} << 20, 'a')));
  EXPECT_EQ(huge_head.status, 431);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_NE(server.err().find("\"POST /api/v1/table\" 400 0 "), std::string::npos) << server.err();
  EXPECT_NE(server.err().find("\"- /healthz\" 431 0 "), std::string::npos) << server.err();
}

// An answer quotes a short piece of what it refuses, however long that is.
TEST(ServeHostile, ErrorsQuoteAShortPiece) {
  server_process server;
  ASSERT_NE(server.port(), 0) << server.err();
  const std::string long_text(size_t{48} << 10, 'x');
  const reply rows[] = {
      get(server.port(), "/api/v1/evaluate?p=5&t=300&den=0.7&co2=1&n2=1&t_unit=" + long_text),
      get(server.port(), "/api/v1/evaluate?p=" + long_text + "&t=300&den=0.7&co2=1&n2=1"),
      get(server.port(), "/api/v1/evaluate?" + long_text + "=1"),
      get(server.port(), "/" + long_text),
      post(server.port(), "/api/v1/evaluate",
           R"({"p":5,"t":300,"den":0.7,"co2":1,"n2":1,"t_unit":")" +
               std::string(size_t{4} << 20, 'y') + "\"}",
           "application/json"),
      post(server.port(), "/api/v1/table?delimiter=" + long_text, "5,300,0.7,1,1\n", "text/csv"),
      post(server.port(), "/api/v1/evaluate", record_json, long_text),
      round_trip(server.port(), "GET / HTTP/1.1\r\nHost: " + long_text + "\r\n\r\n"),
  };
  for (const reply& r : rows) {
    EXPECT_GE(r.status, 400) << r.body.substr(0, 200);
    EXPECT_LT(r.body.size(), 2200u) << r.body.substr(0, 200);
    EXPECT_NE(r.body.find("..."), std::string::npos) << r.body.substr(0, 200);
  }
}

// One client address holds at most --max-per-client connections; another
// address is not held back by it.
TEST(ServeHostile, ConnectionsPerClient) {
  server_process server({"--max-per-client", "4"});
  ASSERT_NE(server.port(), 0) << server.err();
  std::vector<std::unique_ptr<connection>> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(std::make_unique<connection>(server.port()));
    ASSERT_TRUE(held.back()->send("GET /healthz HTTP/1.1\r\n"));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  connection fifth(server.port());
  EXPECT_TRUE(fifth.closed_by_server(3000));
  connection other(server.port(), "127.0.0.2");
  ASSERT_TRUE(other.connected());
  ASSERT_TRUE(other.send(request_text("GET", "/healthz")));
  EXPECT_EQ(other.read(5000).status, 200);
}

// Past --max-connections a connection is closed at once rather than left
// waiting; one closed makes room again.
TEST(ServeHostile, ConnectionsOverTheLimitAreClosed) {
  server_process server({"--max-connections", "5", "--max-per-client", "0"});
  ASSERT_NE(server.port(), 0) << server.err();
  std::vector<std::unique_ptr<connection>> held;
  for (int i = 0; i < 5; ++i) {
    held.push_back(std::make_unique<connection>(server.port()));
    ASSERT_TRUE(held.back()->send("GET /healthz HTTP/1.1\r\n"));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto start = clock_type::now();
  connection over(server.port());
  EXPECT_TRUE(over.closed_by_server(3000));
  EXPECT_LT(clock_type::now() - start, std::chrono::seconds(3));
  held.pop_back();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(get(server.port(), "/healthz").status, 200);
  // Said on standard error, at most once a second.
  const auto said = clock_type::now() + std::chrono::seconds(5);
  while (server.err().find("closed at once, over --max-connections 5") == std::string::npos &&
         clock_type::now() < said) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(server.err().find("1 connections closed at once, over --max-connections 5"),
            std::string::npos)
      << server.err();
}

// A head sent a byte at a time, never silent for --timeout, is closed at
// --header-timeout; a body that comes slower than --min-body-rate is closed
// once --timeout has passed.
TEST(ServeHostile, SlowHeadsAndBodiesAreClosed) {
  server_process server({"--timeout", "2", "--header-timeout", "1", "--min-body-rate", "1K"});
  ASSERT_NE(server.port(), 0) << server.err();
  const auto trickle_until_closed = [](connection& c, const std::string& text) {
    const auto start = clock_type::now();
    for (size_t i = 0; clock_type::now() - start < std::chrono::seconds(8); ++i) {
      if (!c.send(text.substr(i % text.size(), 1)) || c.closed_by_server(250)) break;
    }
    return clock_type::now() - start;
  };
  connection slow_head(server.port());
  const auto head_took = trickle_until_closed(slow_head, "X-Pad: aaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n");
  EXPECT_LT(head_took, std::chrono::seconds(4));

  connection slow_body(server.port());
  ASSERT_TRUE(slow_body.send(
      head("POST /api/v1/table HTTP/1.1", "Content-Type: text/csv\r\nContent-Length: 100000\r\n")));
  const auto body_took = trickle_until_closed(slow_body, "5,300,0.7,1,1\n");
  EXPECT_GT(body_took, std::chrono::milliseconds(1500));  // not before --timeout
  EXPECT_LT(body_took, std::chrono::seconds(6));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_NE(server.err().find("head-too-slow"), std::string::npos) << server.err();
  EXPECT_NE(server.err().find("body-too-slow"), std::string::npos) << server.err();
}

// A client that sends all of its body before it reads, as many libraries
// do, gets the refusal, not a reset.
TEST(ServeHostile, RefusalsReachClientsThatSendFirst) {
  server_process server({"--max-body", "1K", "--quiet"});
  ASSERT_NE(server.port(), 0) << server.err();
  const std::string big(size_t{2} << 20, '5');
  const struct {
    std::string raw;
    int status;
  } rows[] = {
      {request_text("POST", "/api/v1/table", big, "text/csv"), 413},
      {request_text("POST", "/api/v1/evaluate", big, "text/csv"), 415},
      {request_text("POST", "/api/v1/evaluate", big, "application/json", "evil.example"), 403},
  };
  for (const auto& row : rows) {
    for (int round = 0; round < 5; ++round) {
      connection c(server.port());
      ASSERT_TRUE(c.send(row.raw)) << row.status << " round " << round;
      const reply r = c.read(10000);
      EXPECT_EQ(r.status, row.status) << round;
      EXPECT_EQ(r.header("connection"), "close");
    }
  }
  // Many at once, more than the memory holds: each gets its answer or a
  // 503, none a reset.
  server_process full({"--max-body", "16M", "--max-memory", "16M", "--quiet"});
  ASSERT_NE(full.port(), 0) << full.err();
  const std::string upload =
      request_text("POST", "/api/v1/table",
                   "5,300,0.7,1,1" + std::string((size_t{8} << 20) - 13, '\n'), "text/csv");
  std::vector<int> statuses(16, -1);
  std::vector<std::thread> senders;
  for (size_t i = 0; i < statuses.size(); ++i) {
    senders.emplace_back([&, i] {
      connection c(full.port());
      statuses[i] = c.send(upload) ? c.read(60000).status : 0;
    });
  }
  for (std::thread& t : senders) t.join();
  int busy = 0;
  for (size_t i = 0; i < statuses.size(); ++i) {
    EXPECT_TRUE(statuses[i] == 200 || statuses[i] == 503) << i << ": " << statuses[i];
    busy += statuses[i] == 503;
  }
  EXPECT_GT(busy, 0);
}

// POSTs from a page of another site are refused before any work; the
// server's own pages, allowed origins and programs that send no Origin are
// served; a preflight is answered for allowed origins only.
TEST(ServeHostile, OtherOriginsAreRefused) {
  server_process server({"--allow-origin", "https://gas.example"});
  ASSERT_NE(server.port(), 0) << server.err();
  const std::string own = "http://127.0.0.1";  // as the Host the requests give
  const auto post_from = [&](const std::string& origin) {
    std::string raw = request_text("POST", "/api/v1/evaluate", record_json, "application/json");
    if (!origin.empty()) raw.insert(raw.find("\r\n") + 2, "Origin: " + origin + "\r\n");
    return round_trip(server.port(), raw);
  };
  const struct {
    std::string origin;
    int status;
    std::string allow_origin;  // the Access-Control-Allow-Origin answered
  } rows[] = {
      {"", 200, ""},
      {own, 200, ""},
      {"https://gas.example", 200, "https://gas.example"},
      {"HTTPS://GAS.example", 200, "HTTPS://GAS.example"},
      {"http://evil.example", 403, ""},
      {"https://gas.example.evil", 403, ""},
      {"null", 403, ""},
      {"http://127.0.0.1:1", 403, ""},
  };
  for (const auto& row : rows) {
    const reply r = post_from(row.origin);
    EXPECT_EQ(r.status, row.status) << row.origin << r.body;
    EXPECT_EQ(r.header("access-control-allow-origin"), row.allow_origin) << row.origin;
  }
  const auto preflight = [&](const std::string& origin) {
    return round_trip(server.port(),
                      "OPTIONS /api/v1/table HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: " + origin +
                          "\r\nAccess-Control-Request-Method: POST\r\n"
                          "Access-Control-Request-Headers: content-type\r\n\r\n");
  };
  const reply allowed = preflight("https://gas.example");
  EXPECT_EQ(allowed.status, 204);
  EXPECT_EQ(allowed.header("access-control-allow-origin"), "https://gas.example");
  EXPECT_NE(allowed.header("access-control-allow-methods").find("POST"), std::string::npos);
  EXPECT_EQ(allowed.header("access-control-allow-headers"), "Content-Type");
  EXPECT_EQ(preflight("http://evil.example").status, 403);

  // Listening elsewhere than loopback without --allow-host is said at start
  // (on an address not this machine's, so that nothing is listened on).
  server_process open_to_all({"--listen", "192.0.2.1:0"});
  EXPECT_EQ(open_to_all.wait_exit(5000), 1);
  EXPECT_NE(open_to_all.err().find("warning: listening on 192.0.2.1 without --allow-host"),
            std::string::npos)
      << open_to_all.err();
}

// On one thread, /healthz is answered at once while the largest JSON POST
// is parsed and computed: the work is the pool's, not the connection's.
TEST(ServeHostile, ProbesBesideTheLargestPost) {
  server_process server({"--threads", "1", "--quiet"});
  ASSERT_NE(server.port(), 0) << server.err();
  std::string array = "[";
  for (size_t i = 0; i < (size_t{1} << 20); ++i) array += i == 0 ? "5.5" : ",5.5";
  array += "]";
  std::string body = "{";
  for (const char* input : {"p", "t", "den", "co2", "n2"}) {
    body += std::string(body.size() > 1 ? "," : "") + "\"" + input + "\":";
    body += std::string(input) == "t" ? "300" : std::string(input) == "den" ? "0.7" : array;
  }
  body += "}";
  connection big(server.port());
  ASSERT_TRUE(big.send(request_text("POST", "/api/v1/evaluate", body, "application/json")));
  // Probes until its answer starts, that is while it is parsed and
  // computed: on a connection's thread, one probe would wait for all of it.
  // A loaded machine may delay a probe now and then, so the bound is on
  // the median, and a looser one on the slowest.
  std::vector<double> took;
  while (!big.readable(0) && took.size() < 2000) {
    const auto start = clock_type::now();
    const reply r = get(server.port(), "/healthz");
    took.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
    EXPECT_EQ(r.status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(took.size(), 2u) << "the POST was done before the probes";
  std::sort(took.begin(), took.end());
  EXPECT_LT(took[took.size() / 2], probe_ms) << "median of " << took.size() << " probes";
  EXPECT_LT(took.back(), 10 * probe_ms) << "slowest of " << took.size() << " probes";
  const reply answer = big.read(120000);
  EXPECT_EQ(answer.status, 200);
  EXPECT_NE(answer.body.find("\"z\":["), std::string::npos);
}

// With a small limit of open files, --max-connections is lowered to fit
// and said so; many connections then neither spin the server nor stop it.
TEST(ServeHostile, OpenFilesLimit) {
  server_process server({"--max-per-client", "0", "--quiet"}, 256);
  ASSERT_NE(server.port(), 0) << server.err();
  EXPECT_NE(server.err().find("--max-connections lowered from 1000 to "), std::string::npos)
      << server.err();
  std::vector<std::unique_ptr<connection>> held;
  for (int i = 0; i < 300; ++i) {
    held.push_back(std::make_unique<connection>(server.port()));
    held.back()->send("GET /healthz HTTP/1.1\r\n");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const double cpu_before = server.cpu_seconds();
  const auto start = clock_type::now();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double wall = std::chrono::duration<double>(clock_type::now() - start).count();
  EXPECT_LT(server.cpu_seconds() - cpu_before, 0.5 * wall) << "the server spins";
  held.resize(100);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(get(server.port(), "/healthz").status, 200);
}

// SIGTERM: new connections are refused at once; a request in flight that
// never finishes is closed at --drain-timeout, and the exit is 0.
TEST(ServeHostile, DrainHasADeadline) {
  server_process server({"--drain-timeout", "1"});
  ASSERT_NE(server.port(), 0) << server.err();
  connection trickling(server.port());
  const std::string full =
      request_text("POST", "/api/v1/evaluate", record_json, "application/json");
  ASSERT_TRUE(trickling.send(full.substr(0, full.size() - 10)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto start = clock_type::now();
  server.signal(SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  connection late(server.port());
  EXPECT_FALSE(late.connected()) << "a new connection during the drain";
  EXPECT_EQ(server.wait_exit(8000), 0) << server.err();
  EXPECT_LT(clock_type::now() - start, std::chrono::seconds(4));
  EXPECT_NE(server.err().find("closing 1 requests still in flight after --drain-timeout"),
            std::string::npos)
      << server.err();
}

}  // namespace
