// The reading of a connection's bytes before the HTTP library's: streams
// that every reader frames alike pass whole, however they are split into
// reads; the others are refused with their status, before the byte that
// would end the refused head reaches the library.
#include "request_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using gascalc_serve::request_stream;

namespace {

// A well-formed request, also put after others: it is counted as a head only if the message before
// it was framed to the right byte.
const std::string get = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Feeds `bytes` in pieces of `step` (0: in two at `split`); the bytes passed.
size_t feed(request_stream& s, const std::string& bytes, size_t step, size_t split = 0) {
  size_t passed = 0;
  if (step == 0) {
    passed += s.scan(std::string_view(bytes).substr(0, split));
    // Feeding stops at a refusal, so the count is what had passed by then.
    if (!s.refused()) passed += s.scan(std::string_view(bytes).substr(split));
    return passed;
  }
  for (size_t i = 0; i < bytes.size() && !s.refused(); i += step) {
    passed += s.scan(std::string_view(bytes).substr(i, step));
  }
  return passed;
}

// The bodies hold "GET /" so that a reader losing its place would take body bytes for a request
// line. With Content-Length 5 exactly those five bytes are body, and the request after them is the
// second head. The chunked row adds an extension and a trailer field, which must be stepped over
// before the next request begins.
TEST(RequestStream, FramedStreamsPassWholeHoweverSplit) {
  const struct {
    std::string bytes;
    uint64_t heads;
  } rows[] = {
      {get + get, 2},
      {"\r\n" + get, 1},  // an empty line before a request
      {"GET / HTTP/1.0\nHost: a\n\n", 1},
      {"POST /api/v1/table HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nGET /" + get, 2},
      {"POST /t HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: Chunked\r\n\r\n"
       "5;ext=1\r\nGET /\r\n0\r\nX-Trailer: y\r\n\r\n" +
           get,
       2},
      {"POST /t HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\nA\r\n0123456789\r\n"
       "0\r\n\r\n",
       1},
      {"GET /api/v1/evaluate?p=5&t=300 HTTP/1.1\r\nHost: a\r\nX-Value: a \t b \xD0\x9F\r\n\r\n", 1},
      {"GET http://127.0.0.1/healthz HTTP/1.1\r\nHost: a\r\n\r\n", 1},
  };
  for (const auto& row : rows) {
    // Both ends are included, so one of the pieces may be empty, and the cut falls once inside
    // each CRLF, number and name. The stream keeps its state between scans, hence a new one for
    // each split.
    for (size_t split = 0; split <= row.bytes.size(); ++split) {
      request_stream s;
      EXPECT_EQ(feed(s, row.bytes, 0, split), row.bytes.size()) << row.bytes << " at " << split;
      EXPECT_FALSE(s.refused()) << row.bytes << " at " << split << ": " << s.refusal().message;
      EXPECT_EQ(s.heads(), row.heads) << row.bytes;
      EXPECT_FALSE(s.in_body()) << row.bytes;
    }
    // One byte per scan puts a boundary at each place at once, which a single split cannot do.
    request_stream bytewise;
    EXPECT_EQ(feed(bytewise, row.bytes, 1), row.bytes.size()) << row.bytes;
    EXPECT_EQ(bytewise.heads(), row.heads) << row.bytes;
  }
}

TEST(RequestStream, AmbiguousOrOverLongHeadsAreRefused) {
  // A good start: what a row appends to it is what gets refused, not the request line or a missing
  // Host.
  const std::string post = "POST /t HTTP/1.1\r\nHost: a\r\n";
  // The message is matched as a part of the whole text. Sixteen f digits stand for 2^64 - 1 bytes,
  // a size to which nothing can be added without overflow, and must be refused as unreadable. The
  // last row puts a good request first, so a refusal has to work on a later head of the connection
  // too.
  const struct {
    std::string bytes;
    int status;
    std::string message;
  } rows[] = {
      {post + "Content-Length : 5\r\n\r\n", 400, "header name 'Content-Length '"},
      {post + "X: 1\r\n Content-Length: 5\r\n\r\n", 400, "obs-fold"},
      {post + "X\tY: 1\r\n\r\n", 400, "a space or tab in the header name"},
      {post + ": 1\r\n\r\n", 400, "a header line without a name"},
      {post + "X: \x01\r\n\r\n", 400, "a control byte in the value of header 'X'"},
      {post + "X: 1\r\r\n\r\n", 400, "a CR not followed by LF in header 'X'"},
      {post + "Content-Length: 5\r\nContent-Length: 5\r\n\r\n", 400,
       "more than one Content-Length"},
      {post + "Content-Length: 99999999999999999999\r\n\r\n", 400, "not a number of bytes"},
      {post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", 400,
       "both Content-Length and Transfer-Encoding"},
      {post + "Transfer-Encoding: chunked, gzip\r\n\r\n", 400, "other than chunked"},
      {"POST /t HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", 400, "in an HTTP/1.0 request"},
      {post + "Host: b\r\n\r\n", 400, "more than one Host"},
      {"GET /a%00b HTTP/1.1\r\n\r\n", 400, "a path with %00 in it"},
      {post + "Transfer-Encoding: chunked\r\n\r\n1x\r\n", 400, "whose size cannot be read"},
      {post + "Transfer-Encoding: chunked\r\n\r\n" + std::string(16, 'f') + "\r\n", 400,
       "whose size cannot be read"},
      {post + "Transfer-Encoding: chunked\r\n\r\n1\r\nab\r\n", 400, "longer than its size"},
      {post + "Transfer-Encoding: chunked\r\n\r\n0\r\n folded\r\n\r\n", 400, "obs-fold"},
      {"GET / HTTP/1.1 \r\n\r\n", 400, "METHOD TARGET HTTP/1.1"},
      {"G(ET / HTTP/1.1\r\n\r\n", 400, "METHOD TARGET HTTP/1.1"},
      {"GET /\x7f HTTP/1.1\r\n\r\n", 400, "METHOD TARGET HTTP/1.1"},
      {"GET / HTTP/3.0\r\n\r\n", 505, "'HTTP/3.0' is not served"},
      {"GET /" + std::string(16 << 10, 'a') + " HTTP/1.1\r\n\r\n", 414, "over 16 KiB"},
      {"GET /?" + std::string(256, '&') + " HTTP/1.1\r\n\r\n", 400, "more than 256 query"},
      {"GET / HTTP/1.1\r\nX: " + std::string(64 << 10, 'a') + "\r\n\r\n", 431, "over 64 KiB"},
      {get + "GET / HTTP/1.1\r\nX : 1\r\n\r\n", 400, "header name 'X '"},
  };
  for (const auto& row : rows) {
    const std::string shown = row.bytes.substr(0, 60);
    // Step 0 with the split at the end gives the whole text in one scan; 1 and 7 give pieces, the
    // last of which may be shorter. The verdict and its message must not depend on the pieces.
    for (const size_t step : {size_t{0}, size_t{1}, size_t{7}}) {
      request_stream s;
      const size_t passed = feed(s, row.bytes, step, row.bytes.size());
      EXPECT_TRUE(s.refused()) << shown;
      EXPECT_EQ(s.refusal().status, row.status) << shown;
      EXPECT_NE(s.refusal().message.find(row.message), std::string::npos)
          << shown << ": " << s.refusal().message;
      // The library never gets the end of the refused head.
      EXPECT_LT(passed, row.bytes.size()) << shown;
    }
  }
  // Of one refused after a good one, the good one passes whole.
  request_stream s;
  // The count may go past the good request, as a part of the refused head may pass before its
  // fault is seen; heads() stays at 1 because that head was not completed.
  EXPECT_GE(s.scan(get + "GET / HTTP/1.1\r\nX : 1\r\n\r\n"), get.size());
  EXPECT_EQ(s.heads(), 1u);
}

// The steps run on one stream, so their order matters. The LF in "\n\r" ends the Host line and the
// CR after it opens the empty line, so a CR is held again; the last LF releases it and completes
// the head.
TEST(RequestStream, ACrIsHeldUntilItsLf) {
  request_stream s;
  const std::vector<std::pair<std::string, bool>> steps = {{"GET / HTTP/1.1\r", true},
                                                           {"\nHost: a", false},
                                                           {"\r", true},
                                                           {"\n\r", true},
                                                           {"\n", false}};
  for (const auto& [bytes, holding] : steps) {
    s.scan(bytes);
    EXPECT_EQ(s.holding_cr(), holding) << bytes;
  }
  EXPECT_EQ(s.heads(), 1u);
}

}  // namespace
