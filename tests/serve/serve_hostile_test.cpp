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

// A table of at least `bytes` bytes, every row the typical record.
std::string rows_of(size_t bytes) {
  std::string t = "p,t,den,co2,n2\n";
  while (t.size() < bytes) t += "5,300,0.7,1,1\n";
  return t;
}

std::string head(const std::string& first_line, const std::string& headers) {
  return first_line + "\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

// Connections that announce the largest body and send only a little of it
// hold no more than that little: a small POST still fits.
TEST(ServeHostile, AnnouncedBodiesHoldNothing) {
  server_process server({"--max-body", "512K", "--max-memory", "1M", "--max-per-client", "0",
                         "--max-memory-per-client", "0"});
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

// Heads that two readers could read two ways, or that pass a limit, are
// refused before the HTTP library acts on them: a JSON answer, the
// connection closed, and what follows on it (a request smuggled in the
// body) never answered.
TEST(ServeHostile, HeadsAreReadStrictly) {
  server_process server;
  ASSERT_NE(server.port(), 0) << server.err();
  const std::string smuggled = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string post = "POST /api/v1/table HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  const std::string probe = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  const struct {
    std::string raw;
    int status;
    std::string error;
  } rows[] = {
      {post + "Content-Length : 43\r\n\r\n" + smuggled, 400, "a space or tab in the header name"},
      {post + "Transfer-Encoding : chunked\r\n\r\n" + smuggled, 400, "'Transfer-Encoding '"},
      {post + "X-A: 1\r\n Content-Length: 43\r\n\r\n" + smuggled, 400, "obs-fold"},
      {post + "X-A: 1\r\n\tmore\r\n\r\n" + smuggled, 400, "obs-fold"},
      {post + "Content\x01Length: 43\r\n\r\n" + smuggled, 400, "a byte not allowed"},
      {post + "X-A: a\x7f"
              "b\r\n\r\n",
       400, "a control byte in the value of header 'X-A'"},
      {post + "X-A: a\rb\r\n\r\n", 400, "a CR not followed by LF"},
      {post + "No colon here\r\n\r\n", 400, "a space or tab in the header name 'No '"},
      {post + "Content-Length: 5x\r\n\r\nhello", 400, "Content-Length is not a number"},
      {post + "Content-Length: +43\r\n\r\n" + smuggled, 400, "Content-Length is not a number"},
      {post + "Content-Type: text/csv\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n\r\n", 400,
       "a chunk of the body whose size cannot be read"},
      {post + "Content-Type: text/csv\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n",
       400, "a chunk of the body longer than its size"},
      {"GET /healthz HTTP/1.2\r\nHost: 127.0.0.1\r\n\r\n", 505, "'HTTP/1.2' is not served"},
      {"GET /healthz HTTP/2.0\r\nHost: 127.0.0.1\r\n\r\n", 505, "'HTTP/2.0' is not served"},
      {"GET /healthz HTTP/0.9\r\nHost: 127.0.0.1\r\n\r\n", 505, "'HTTP/0.9' is not served"},
      {"GET /healthz HTTX/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400, "METHOD TARGET HTTP/1.1"},
      {"GET  /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400, "METHOD TARGET HTTP/1.1"},
      {"GET /healthz\r\nHost: 127.0.0.1\r\n\r\n", 400, "METHOD TARGET HTTP/1.1"},
      {"GET /api/v1/evaluate?" + std::string(20000, '&') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       400, "more than 256 query parameters"},
      {"GET /api/v1/evaluate?p=" + std::string(20000, '5') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       414, "request target over 16 KiB"},
      {probe + "X-Pad: " + std::string(size_t{2} << 20, 'a') + "\r\n\r\n", 431,
       "request line and headers over 64 KiB"},
  };
  for (const auto& row : rows) {
    connection c(server.port());
    ASSERT_TRUE(c.send(row.raw));
    const std::string shown = row.raw.substr(0, 80);
    const reply r = c.read(5000);
    EXPECT_EQ(r.status, row.status) << shown;
    EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8") << shown;
    EXPECT_NE(r.body.find(row.error), std::string::npos) << shown << r.body;
    EXPECT_EQ(r.header("connection"), "close") << shown;
    EXPECT_TRUE(c.closed_by_server(5000)) << shown;
    EXPECT_EQ(c.pending(), "") << shown << ": answered after the refusal";
  }
  // Each is in the access log with its status, the server serves on.
  EXPECT_EQ(get(server.port(), "/healthz").status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (const char* logged :
       {"\"POST /api/v1/table\" 400 ", "\"GET /healthz\" 505 ", "\"GET /healthz\" 431 ",
        "\"GET /api/v1/evaluate?&&&", "\"GET /api/v1/evaluate?p=555"}) {
    EXPECT_NE(server.err().find(logged), std::string::npos) << logged << server.err();
  }
}

// A refused head pipelined after a good request: the good one is answered,
// then the refusal, and nothing after it.
TEST(ServeHostile, RefusalAfterAPipelinedRequest) {
  server_process server;
  ASSERT_NE(server.port(), 0) << server.err();
  connection c(server.port());
  ASSERT_TRUE(c.send(request_text("POST", "/api/v1/evaluate", record_json, "application/json") +
                     "GET /healthz HTTP/1.1\r\nHost : 127.0.0.1\r\n\r\n" +
                     request_text("GET", "/healthz")));
  const reply first = c.read(5000);
  EXPECT_EQ(first.status, 200);
  EXPECT_NE(first.body.find("\"z\":[0.9147348652307955]"), std::string::npos) << first.body;
  const reply second = c.read(5000);
  EXPECT_EQ(second.status, 400);
  EXPECT_NE(second.body.find("'Host '"), std::string::npos) << second.body;
  EXPECT_TRUE(c.closed_by_server(5000));
  EXPECT_EQ(c.pending(), "");
  // The refused head comes on its own while the request before it is still
  // being computed: that one is answered first all the same.
  std::string many = "{\"p\":[5";
  for (int i = 1; i < 300000; ++i) many += ",5";
  many += "],\"t\":300,\"den\":0.7,\"co2\":1,\"n2\":1}";
  connection later(server.port());
  ASSERT_TRUE(later.send(request_text("POST", "/api/v1/evaluate", many, "application/json")));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(later.send("GET /healthz HTTP/1.1\r\nHost : 127.0.0.1\r\n\r\n"));
  const reply computed = later.read(30000);
  EXPECT_EQ(computed.status, 200);
  EXPECT_NE(computed.body.find("\"z\":[0.9147348652307955,"), std::string::npos);
  EXPECT_EQ(later.read(5000).status, 400);
  EXPECT_TRUE(later.closed_by_server(5000));
}

// A target in absolute form is answered as its path, with its authority
// checked as a Host is.
TEST(ServeHostile, AbsoluteFormTargets) {
  server_process server;
  ASSERT_NE(server.port(), 0) << server.err();
  const std::string query = "/api/v1/evaluate?p=5&t=300&den=0.7&co2=1&n2=1";
  const auto status_of = [&](const std::string& target, std::string* body = nullptr) {
    const reply r =
        round_trip(server.port(), "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    if (body != nullptr) *body = r.body;
    return r.status;
  };
  std::string body;
  EXPECT_EQ(status_of("http://127.0.0.1" + query, &body), 200);
  EXPECT_NE(body.find("\"z\":0.9147348652307955"), std::string::npos) << body;
  EXPECT_EQ(status_of("HTTP://localhost:" + std::to_string(server.port()) + query), 200);
  EXPECT_EQ(status_of("http://evil.example" + query), 403);
  EXPECT_EQ(status_of("http://127.0.0.1:99999" + query), 400);
  EXPECT_EQ(status_of("http://[::1]evil" + query), 400);
  EXPECT_EQ(status_of("http://127.0.0.1"), 200);  // the page
}

// An answer quotes a short piece of what it refuses, however long that is.
TEST(ServeHostile, ErrorsQuoteAShortPiece) {
  server_process server;
  ASSERT_NE(server.port(), 0) << server.err();
  const std::string long_text(size_t{48} << 10, 'x');
  const std::string long_target(size_t{12} << 10, 'x');  // a target may have 16 KiB
  const reply rows[] = {
      get(server.port(), "/api/v1/evaluate?p=5&t=300&den=0.7&co2=1&n2=1&t_unit=" + long_target),
      get(server.port(), "/api/v1/evaluate?p=" + long_target + "&t=300&den=0.7&co2=1&n2=1"),
      get(server.port(), "/api/v1/evaluate?" + long_target + "=1"),
      get(server.port(), "/" + long_target),
      post(server.port(), "/api/v1/evaluate",
           R"({"p":5,"t":300,"den":0.7,"co2":1,"n2":1,"t_unit":")" +
               std::string(size_t{4} << 20, 'y') + "\"}",
           "application/json"),
      post(server.port(), "/api/v1/table?delimiter=" + long_target, "5,300,0.7,1,1\n", "text/csv"),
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

// One client address holds at most its share of the memory: with its
// connections holding bodies all but sent, its next POST gets 503 naming
// the share, while another address's is served.
TEST(ServeHostile, OneClientHoldsOnlyItsShare) {
  // A share of 4 MiB: two bodies of 1.5 MiB and what their work holds, not
  // a third body.
  server_process server({"--max-body", "1536K", "--max-memory", "16M", "--quiet"});
  ASSERT_NE(server.port(), 0) << server.err();
  const std::string upload =
      request_text("POST", "/api/v1/table", rows_of(size_t{1500} << 10), "text/csv");
  std::vector<std::unique_ptr<connection>> holding;
  for (int i = 0; i < 2; ++i) {
    holding.push_back(std::make_unique<connection>(server.port()));
    ASSERT_TRUE(holding.back()->send(upload.substr(0, upload.size() - 100)));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  connection third(server.port());
  ASSERT_TRUE(third.send(upload));
  const reply refused = third.read(10000);
  EXPECT_EQ(refused.status, 503);
  EXPECT_NE(refused.body.find("--max-memory-per-client"), std::string::npos) << refused.body;
  EXPECT_EQ(refused.header("retry-after"), "1");
  connection other(server.port(), "127.0.0.2");
  ASSERT_TRUE(other.send(upload));
  EXPECT_EQ(other.read(10000).status, 200);
  // Once its requests end, the address has its share again.
  holding.clear();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(round_trip(server.port(), upload).status, 200);
}

// The body's rate is checked over each --timeout seconds, not on average:
// a body sent all but its end at once, then a byte now and then, is closed
// about --timeout after its bytes stopped coming, its memory given back.
TEST(ServeHostile, BodyRateOverAMovingWindow) {
  // Room for one body of 3 MiB with its work, not for two.
  server_process server({"--timeout", "2", "--min-body-rate", "1K", "--max-body", "4M",
                         "--max-memory", "6M", "--max-memory-per-client", "0"});
  ASSERT_NE(server.port(), 0) << server.err();
  const std::string upload =
      request_text("POST", "/api/v1/table", rows_of(size_t{3} << 20), "text/csv");
  connection slow(server.port());
  ASSERT_TRUE(slow.send(upload.substr(0, upload.size() - 100)));
  const auto start = clock_type::now();
  bool closed = false;
  for (size_t i = 0; i < 40 && !closed; ++i) {
    closed = !slow.send(upload.substr(upload.size() - 100 + i, 1)) || slow.closed_by_server(250);
  }
  const auto took = clock_type::now() - start;
  EXPECT_TRUE(closed);
  EXPECT_GT(took, std::chrono::milliseconds(1500));
  EXPECT_LT(took, std::chrono::milliseconds(4000));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_NE(server.err().find("body-too-slow"), std::string::npos) << server.err();
  // Its 3 MiB are back: a body as large fits again.
  EXPECT_EQ(round_trip(server.port(), upload).status, 200);
}

// A client that closes its side mid-body is noticed within a second, and
// what its body held is given back.
TEST(ServeHostile, AClientGoneMidBodyIsNoticed) {
  server_process server({"--timeout", "30", "--max-body", "4M", "--max-memory", "6M",
                         "--max-memory-per-client", "0"});
  ASSERT_NE(server.port(), 0) << server.err();
  for (const size_t sent : {size_t{300} << 10, size_t{1} << 20, size_t{3} << 20}) {
    const std::string upload =
        request_text("POST", "/api/v1/table", rows_of(sent + 1000), "text/csv");
    connection gone(server.port());
    ASSERT_TRUE(gone.send(upload.substr(0, upload.size() - 1000)));
    gone.close_sending();
    const auto start = clock_type::now();
    EXPECT_TRUE(gone.closed_by_server(1500)) << sent;
    EXPECT_LT(clock_type::now() - start, std::chrono::milliseconds(1200)) << sent;
  }
  const std::string fits =
      request_text("POST", "/api/v1/table", rows_of(size_t{3} << 20), "text/csv");
  EXPECT_EQ(round_trip(server.port(), fits).status, 200);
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
  // Many at once, more than the memory holds: each gets its whole answer or
  // a 503, none a reset nor an answer cut short.
  server_process full({"--max-body", "16M", "--max-memory", "16M", "--quiet"});
  ASSERT_NE(full.port(), 0) << full.err();
  const std::string upload =
      request_text("POST", "/api/v1/table",
                   "5,300,0.7,1,1" + std::string((size_t{8} << 20) - 13, '\n'), "text/csv");
  std::vector<reply> replies(16);
  std::vector<std::thread> senders;
  for (size_t i = 0; i < replies.size(); ++i) {
    senders.emplace_back([&, i] {
      connection c(full.port());
      c.send(upload);
      replies[i] = c.read(60000);
    });
  }
  for (std::thread& t : senders) t.join();
  int busy = 0;
  for (size_t i = 0; i < replies.size(); ++i) {
    EXPECT_TRUE(replies[i].status == 200 || replies[i].status == 503)
        << i << ": " << replies[i].seen();
    busy += replies[i].status == 503;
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
