/*
 * Tests the WebDAV client in two layers. First come plain functions fed with literal tables:
 * reading PROPFIND replies, mapping hrefs to paths, dates, statuses, origins and addresses. Then
 * whole operations run over the network, against an Apache that the fixture keeps running for its
 * suite, and against a scripted server for replies such as truncated bodies and redirect loops.
 * Operations hand back either a value or a ConnectorError, and most tests compare the whole error,
 * so kind, status and message text are all part of what is held fixed.
 */
#include "norva/common/webdav.hpp"

#include <gtest/gtest.h>

#include "norva/common/connector_commands.hpp"
#include "servers.hpp"

namespace norva::common {
namespace {

using testing::Apache;
using testing::ScriptedServer;
using testing::SeenRequest;
namespace fs = std::filesystem;

// Wraps response elements in a complete document. The prefix must carry its colon or be empty, and
// the responses must already use the same prefix, since they are inserted unchanged.
std::string multistatus(std::string_view responses, std::string_view prefix = "D:") {
  const std::string p(prefix);
  // "D:" loses its last character here and declares xmlns:D="DAV:", while an empty prefix declares
  // DAV: as the default namespace, so both documents name the same elements.
  std::string xmlns = p.empty() ? " xmlns=\"DAV:\"" : " xmlns:" + p.substr(0, p.size() - 1) + "=\"DAV:\"";
  return "<?xml version=\"1.0\"?><" + p + "multistatus" + xmlns + ">" + std::string(responses) +
         "</" + p + "multistatus>";
}

// The second response packs in several tolerances: blanks around the href are trimmed, entities in
// the tag are decoded, and a status without a reason phrase counts as success. Its last propstat
// also counts as successful, but the tag "second" must not replace the one found first.
TEST(Multistatus, ReadsResponsesWhateverThePrefix) {
  const std::string body =
      "<D:response><D:href>/dav/Team%20Docs/</D:href><D:propstat><D:prop>"
      "<D:resourcetype><D:collection/></D:resourcetype></D:prop>"
      "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"
      "<D:response><D:href> /dav/Team%20Docs/a.xlsx </D:href>"
      "<D:propstat><D:prop><D:displayname>A</D:displayname><D:getcontentlength>12"
      "</D:getcontentlength><D:getetag>&quot;e1&quot;</D:getetag>"
      "<D:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</D:getlastmodified></D:prop>"
      "<D:status>HTTP/1.1 200</D:status></D:propstat>"
      "<D:propstat><D:prop><D:getetag>\"second\"</D:getetag></D:prop></D:propstat>"
      "</D:response>";
  auto prefixed = parse_multistatus(multistatus(body));
  std::string plain = body;
  // Each round erases one "D:" until none is left. The texts and values in the body do not contain
  // that pair, so only the element names change.
  for (std::size_t at; (at = plain.find("D:")) != std::string::npos;) plain.erase(at, 2);
  auto unprefixed = parse_multistatus(multistatus(plain, ""));
  ASSERT_TRUE(prefixed.has_value()) << prefixed.error().message;
  ASSERT_TRUE(unprefixed.has_value()) << unprefixed.error().message;
  ASSERT_EQ(prefixed->size(), 2u);
  ASSERT_EQ(unprefixed->size(), 2u);
  // Both parses go through the same checks, by pointer so that neither vector is copied.
  for (const auto* responses : {&*prefixed, &*unprefixed}) {
    EXPECT_TRUE((*responses)[0].collection);
    EXPECT_EQ((*responses)[1].href, "/dav/Team%20Docs/a.xlsx");
    EXPECT_EQ((*responses)[1].etag, "\"e1\"");
    EXPECT_EQ((*responses)[1].content_length, 12.0);
    EXPECT_EQ((*responses)[1].display_name, "A");
  }
  // Two responses give one entry: the href /dav/Team%20Docs/ is the listed folder itself and is
  // left out. The entry is named after the last part of its path, a.xlsx, not after the display
  // name A.
  auto entries = entries_from_responses(*prefixed, "/dav/Team%20Docs", "/");
  ASSERT_EQ(entries.size(), 1u);
  // Times are milliseconds since 1970: 784111777 seconds for the date above, times 1000.
  EXPECT_EQ(entries[0], (ConnectorEntry{"a.xlsx", "/a.xlsx", false, 12.0, 784111777000.0,
                                        "\"e1\""}));
}

TEST(Multistatus, PropstatStatusesAndOddValues) {
  // The response text is only the inside of one response element; the loop below adds the element
  // and the document around it.
  struct Case {
    std::string_view response;
    DavResponse expected;
  };
  // Odd values cost only the property they belong to, not the whole reply. The length "abc" reads
  // as none, and so does the empty length element. The status "200 OK" lacks the HTTP version, so
  // its propstat is not taken as successful and the 7 is dropped. A 404 on the response itself
  // does not discard the tag in its propstat, which is read out of CDATA.
  const Case cases[] = {
      // A 404 propstat gives nothing, a propstat without status counts as successful.
      {"<D:href>/x</D:href><D:propstat><D:prop><D:displayname>N</D:displayname><D:resourcetype>"
       "<D:collection></D:collection></D:resourcetype></D:prop><D:status>HTTP/1.1 200 OK"
       "</D:status></D:propstat><D:propstat><D:prop><D:getcontentlength>5</D:getcontentlength>"
       "<D:getetag>\"t\"</D:getetag></D:prop><D:status>HTTP/1.1 404 Not Found</D:status>"
       "</D:propstat>",
       {std::nullopt, "/x", "N", std::nullopt, std::nullopt, true}},
      {"<D:href>/x</D:href><D:propstat><D:prop><D:getcontentlength>abc</D:getcontentlength>"
       "</D:prop></D:propstat>",
       {std::nullopt, "/x", std::nullopt, std::nullopt, std::nullopt, false}},
      {"<D:href>/x</D:href><D:propstat><D:prop><D:getcontentlength>7</D:getcontentlength>"
       "</D:prop><D:status>200 OK</D:status></D:propstat>",
       {std::nullopt, "/x", std::nullopt, std::nullopt, std::nullopt, false}},
      {"<D:href>/x</D:href><D:status>HTTP/1.1 404</D:status><D:propstat><D:prop>"
       "<D:getcontentlength/><D:getetag><![CDATA[\"c\"]]></D:getetag></D:prop></D:propstat>",
       {std::nullopt, "/x", std::nullopt, std::nullopt, "\"c\"", false}},
  };
  for (const Case& c : cases) {
    // The empty second response has no href, so it must vanish without failing the parse: two
    // elements go in and one comes out.
    auto responses = parse_multistatus(multistatus("<D:response>" + std::string(c.response) +
                                                   "</D:response><D:response></D:response>"));
    ASSERT_TRUE(responses.has_value()) << c.response;
    ASSERT_EQ(responses->size(), 1u) << c.response;
    const DavResponse& got = responses->front();
    EXPECT_EQ(got.href, c.expected.href);
    EXPECT_EQ(got.content_length, c.expected.content_length) << c.response;
    EXPECT_EQ(got.display_name, c.expected.display_name) << c.response;
    EXPECT_EQ(got.etag, c.expected.etag) << c.response;
    EXPECT_EQ(got.collection, c.expected.collection) << c.response;
  }
}

// Text that is not a multistatus must be an error and not an empty list, or a login page served in
// place of the reply would look like an empty folder.
TEST(Multistatus, RefusesWhatIsNoMultistatus) {
  for (std::string_view text : {"<html><body><p>Log in</p></body></html>",
                                "<D:multistatus xmlns:D=\"DAV:\"><D:response></D:multistatus>",
                                "not xml at all", ""}) {
    auto parsed = parse_multistatus(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.error().kind, ConnectorErrorKind::invalid);
    // Only the start of the message is compared, because what follows depends on the cause.
    EXPECT_TRUE(parsed.error().message.starts_with("bad PROPFIND reply: ")) << text;
  }
}

TEST(Hrefs, MapToPathsBelowTheBase) {
  struct Case {
    std::string_view href;
    std::optional<std::string> path;
  };
  // Both sides are compared decoded, so a plain space in the href matches %20 in the base, and an
  // encoded slash becomes a real one. The scheme and host of a full address are ignored. The base
  // must end at a segment border: Team%20Docs2 begins with the same text but lies outside. Encoded
  // dots are decoded before the check for parent segments, so %2E%2E is refused. A broken escape
  // such as %zz stays as it is.
  const Case cases[] = {
      {"/dav/Team%20Docs/", "/"},
      {"/dav/Team%20Docs", "/"},
      {"/dav/Team%20Docs/a%2Fb", "/a/b"},
      {"https://elsewhere.example/dav/Team%20Docs/x.xlsx", "/x.xlsx"},
      {"/dav/Team%20Docs2/x", std::nullopt},
      {"/dav/Team%20Docs/a/%2E%2E/b", std::nullopt},
      {"/dav/Team Docs/%zz%C3%BC", "/%zz\u00fc"},
      {"/other/x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(href_to_path(c.href, "/dav/Team%20Docs"), c.path) << c.href;
  // The byte ff is not valid UTF-8 on its own and becomes the replacement character; lower-case
  // hex digits are accepted, and 4a is J.
  EXPECT_EQ(percent_decode("%ff%4a"), "\ufffdJ");
}

TEST(HttpDates, ReadOnlyTheFixedForm) {
  struct Case {
    std::string_view text;
    std::optional<double> millis;
  };
  // The weekday may be missing and the month may be in any case, but the zone may not: "jan" is
  // read while "gmt" is refused. The two older HTTP date forms, with dashes or with the year last,
  // give nothing. A day of 0, missing seconds and a non-digit are refused as well.
  const Case cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777000.0},
      {"06 Nov 1994 08:49:37 UTC", 784111777000.0},
      {"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},
      {"Sun Nov  6 08:49:37 1994", std::nullopt},
      {"Thu, 01 Jan 1970 00:00:00 gmt", std::nullopt},
      {"Thu, 01 jan 1970 00:00:00 +0000", 0.0},
      {"31 Feb 2023 00:00:00 GMT", 1677801600000.0},  // counts as 3 March
      {"00 Jan 2000 00:00:00 GMT", std::nullopt},
      {"01 Jan 2000 0:0 GMT", std::nullopt},
      {"01 Jan 2000 00:00:0x GMT", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_http_date(c.text), c.millis) << c.text;
  // The year is the largest signed 64-bit number and the hour is far out of range. Only that some
  // value comes back is checked, not which one.
  EXPECT_TRUE(parse_http_date("01 Jan 9223372036854775807 99999999999:0:0 GMT").has_value());
}

TEST(HttpRules, StatusesCausesHeadersAndAddresses) {
  struct Status {
    long status;
    ConnectorErrorKind kind;
  };
  // Several statuses share a kind: 404 and 410 mean not_found, 409 and 412 mean conflict. Those
  // without a kind of their own, here 405 and 500, become http. Creating a folder treats 405
  // differently, as FailuresCarryTheirKinds shows.
  for (const Status& s : {Status{401, ConnectorErrorKind::auth},
                          Status{403, ConnectorErrorKind::forbidden},
                          Status{404, ConnectorErrorKind::not_found},
                          Status{410, ConnectorErrorKind::not_found},
                          Status{409, ConnectorErrorKind::conflict},
                          Status{412, ConnectorErrorKind::conflict},
                          Status{405, ConnectorErrorKind::http},
                          Status{500, ConnectorErrorKind::http}}) {
    EXPECT_EQ(http_status_error(s.status, "PUT"),
              (ConnectorError{s.kind, static_cast<std::uint16_t>(s.status),
                              "PUT failed: HTTP " + std::to_string(s.status)}));
  }
  // The causes follow the outer message in order, joined by colons; without causes nothing is
  // appended.
  EXPECT_EQ(network_error({"outer", {"middle", "inner"}}).message, "outer: middle: inner");
  EXPECT_EQ(network_error({"alone", {}}).message, "alone");

  // Names match in any case and the first of two equal names wins, so the weak tag is returned. A
  // value with bytes outside ASCII reads as if the header were missing.
  const std::vector<HttpHeader> headers{
      {"ETag", "W/\"1\""}, {"etag", "\"2\""}, {"X-Bad", "caf\xc3\xa9"}};
  EXPECT_EQ(header_text(headers, "etag"), "W/\"1\"");
  EXPECT_EQ(header_text(headers, "x-bad"), std::nullopt);
  EXPECT_EQ(header_text(headers, "missing"), std::nullopt);

  EXPECT_TRUE(same_origin("https://H/dav", "https://h:443/x"));
  EXPECT_FALSE(same_origin("https://h/dav", "http://h/dav"));
  EXPECT_FALSE(same_origin("https://h/dav", "https://g/dav"));
  // The second argument lists the addresses visited so far. With one entry a target of the same
  // origin is allowed; once the list is filled up to five, even such a target is refused, which
  // ends endless redirects.
  std::vector<std::string> visited{"https://h/a"};
  EXPECT_TRUE(same_origin_redirect_policy("https://h:443/b", visited));
  visited.resize(5, "https://h/a");
  EXPECT_FALSE(same_origin_redirect_policy("https://h/b", visited));

  for (std::string_view ip : {"127.0.0.1", "127.9.9.9", "10.1.2.3", "172.16.0.1",
                              "172.31.255.255", "192.168.1.1", "::1", "fd00::1",
                              "::ffff:192.168.0.7"}) {
    EXPECT_TRUE(is_local_network_address(ip)) << ip;
  }
  for (std::string_view ip : {"8.8.8.8", "172.32.0.1", "192.169.0.1", "169.254.1.1", "2001:db8::1",
                              "::ffff:8.8.8.8", "fe80::1", "", "localhost"}) {
    EXPECT_FALSE(is_local_network_address(ip)) << ip;
  }
}

// --- against servers --------------------------------------------------------------------------

class WebdavServer : public ::testing::Test {
 protected:
  // One Apache serves the whole suite, so what a test writes is still there for the next one.
  // Tests that add files must therefore use names of their own.
  static void SetUpTestSuite() { apache_ = new Apache(); }
  static void TearDownTestSuite() {
    delete apache_;
    apache_ = nullptr;
  }

  // Builds a new client for each context. The checks are EXPECT and not ASSERT because ASSERT can
  // only be used in functions that return nothing.
  static ConnectorContext context_for(const std::string& base, ConnectorAuth auth,
                                      std::string root = "", bool trust_ca = true,
                                      bool allow_http = false) {
    // Without the file of the test's certificate authority the client has no reason to accept
    // Apache's certificate; the TLS test relies on that.
    auto client = build_http_client({trust_ca ? apache_->ca_file() : ""});
    EXPECT_TRUE(client.has_value());
    auto context = connector_context(*client, {base, std::move(root), std::move(auth), allow_http});
    EXPECT_TRUE(context.has_value()) << context.error().message;
    return *context;
  }
  static ConnectorContext dav(std::string root = "") {
    return context_for(apache_->https_url(), BasicAuth{Apache::kUser, Apache::kPassword},
                       std::move(root));
  }

  static Apache* apache_;
};
Apache* WebdavServer::apache_ = nullptr;

// The names hold characters that mean something in a URL: an unescaped # would start a fragment
// and a bare % an escape. Each name has to survive the way out in a request and the way back in a
// listing.
TEST_F(WebdavServer, OperationsRoundTripWithAwkwardNames) {
  const ConnectorContext context = dav();
  for (std::string_view folder : {"Team Docs", "\u00dcber 100% #1"}) {
    ASSERT_TRUE(webdav_mkcol(context, folder).has_value()) << folder;
    const std::string file = std::string(folder) + "/Book 50% #2.xlsx";
    // No tag and a final true mean create only: the write must fail if the file already exists.
    auto tag = webdav_write(context, file, "abc", std::nullopt, true);
    ASSERT_TRUE(tag.has_value()) << tag.error().message;
    // Apache tags a file changed within the last second weakly, and a weak tag never matches
    // If-Match; an older file gets a strong one.
    fs::last_write_time(apache_->dav_folder() / file,
                        fs::file_time_type::clock::now() - std::chrono::hours(1));
    // The listing leaves out the folder itself, so the one file is the only entry. Its path starts
    // with a slash although the folder was given without one.
    auto listed = webdav_list(context, folder);
    ASSERT_TRUE(listed.has_value()) << listed.error().message;
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].name, "Book 50% #2.xlsx");
    EXPECT_EQ((*listed)[0].path, "/" + file);
    EXPECT_EQ((*listed)[0].size, 3.0);
    EXPECT_TRUE((*listed)[0].modified.has_value());
    auto read = webdav_read(context, file);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->bytes, "abc");
    // Listing and reading must agree on the tag, because the tag decides whether a later write is
    // let through.
    EXPECT_EQ(read->etag, (*listed)[0].etag);

    // The version read still matches: the conditional write goes through, then the old one is
    // stale.
    auto second = webdav_write(context, file, "abcd", read->etag, false);
    ASSERT_TRUE(second.has_value()) << second.error().message;
    auto stale = webdav_write(context, file, "x", read->etag, false);
    ASSERT_FALSE(stale.has_value());
    EXPECT_EQ(stale.error(), (ConnectorError{ConnectorErrorKind::conflict, 412,
                                             "PUT failed: HTTP 412"}));

    const std::string moved = std::string(folder) + "/Moved \u00e9.xlsx";
    ASSERT_TRUE(webdav_move(context, file, moved, false).has_value());
    auto stat = webdav_stat(context, moved);
    ASSERT_TRUE(stat.has_value());
    // Four bytes show that the moved file holds "abcd" from the second write and not the refused
    // "x".
    EXPECT_EQ(stat->size, 4.0);
    EXPECT_FALSE(stat->folder);
    // The folder still holds the moved file, so this also shows that a folder is deleted together
    // with its contents.
    ASSERT_TRUE(webdav_delete(context, folder).has_value());
    EXPECT_EQ(webdav_stat(context, folder).error().kind, ConnectorErrorKind::not_found);
  }
  // A root folder below the server's path lists relative to it.
  ASSERT_TRUE(webdav_mkcol(context, "rooted").has_value());
  ASSERT_TRUE(webdav_mkcol(context, "rooted/inner").has_value());
  auto rooted = webdav_list(dav("/rooted/"), "/");
  ASSERT_TRUE(rooted.has_value());
  ASSERT_EQ(rooted->size(), 1u);
  // The time and the tag are set by the server, so they are copied from the result; the name, the
  // path below the root, the folder flag and the missing size are what is really compared.
  EXPECT_EQ((*rooted)[0], (ConnectorEntry{"inner", "/inner", true, std::nullopt,
                                          (*rooted)[0].modified, (*rooted)[0].etag}));
}

TEST_F(WebdavServer, AWeakTagSavesTheVersionItNames) {
  const ConnectorContext context = dav();
  const fs::path file = apache_->dav_folder() / "weak.xlsx";
  // Touches the file directly in Apache's folder before reading it. The file must exist by then,
  // since last_write_time throws for a missing one, so the first write has to come before the
  // first call.
  auto read_fresh = [&] {
    // Changed within the last second, so Apache tags it weakly.
    fs::last_write_time(file, fs::file_time_type::clock::now());
    auto read = webdav_read(context, "weak.xlsx");
    EXPECT_TRUE(read.has_value() && read->etag && read->etag->starts_with("W/"));
    // A failed read gives an empty ReadFile, so it shows up as a failed expectation and the test
    // goes on.
    return read.value_or(ReadFile{});
  };
  auto content = [&] { return webdav_read(context, "weak.xlsx").value_or(ReadFile{}).bytes; };
  ASSERT_TRUE(webdav_write(context, "weak.xlsx", "one", std::nullopt, false).has_value());

  // Saved at once, while the server's own tag is still weak too.
  auto saved = webdav_write(context, "weak.xlsx", "two", read_fresh().etag, false);
  ASSERT_TRUE(saved.has_value()) << saved.error().message;
  EXPECT_EQ(content(), "two");

  // Saved once the server's tag has turned strong: the save is conditioned on that tag.
  const ReadFile older = read_fresh();
  // Waits out the second in which Apache tags weakly. The file itself does not change meanwhile,
  // so the save has to succeed although the server's tag no longer looks like the one that was
  // read.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  saved = webdav_write(context, "weak.xlsx", "three", older.etag, false);
  ASSERT_TRUE(saved.has_value()) << saved.error().message;
  EXPECT_EQ(content(), "three");

  // Another writer's change in between is still a conflict, and so is the file's removal.
  const ReadFile before = read_fresh();
  // Plays the other writer: without a tag and without create only, the write carries no condition
  // and replaces whatever is there.
  ASSERT_TRUE(webdav_write(context, "weak.xlsx", "theirs", std::nullopt, false).has_value());
  auto stale = webdav_write(context, "weak.xlsx", "mine", before.etag, false);
  ASSERT_FALSE(stale.has_value());
  // This conflict carries no HTTP status, unlike the 412 for a stale strong tag, so callers have
  // to go by the kind.
  EXPECT_EQ(stale.error(), (ConnectorError{ConnectorErrorKind::conflict, std::nullopt,
                                           "the file changed on the server since it was read"}));
  EXPECT_EQ(content(), "theirs");
  const ReadFile last = read_fresh();
  ASSERT_TRUE(webdav_delete(context, "weak.xlsx").has_value());
  // The file is gone, yet the kind is conflict and not not_found, the same answer as for a file
  // that someone changed.
  EXPECT_EQ(webdav_write(context, "weak.xlsx", "mine", last.etag, false).error().kind,
            ConnectorErrorKind::conflict);
}

TEST_F(WebdavServer, FailuresCarryTheirKinds) {
  const ConnectorContext context = dav();
  ASSERT_TRUE(webdav_write(context, "exists.txt", "1", std::nullopt, false).has_value());
  ASSERT_TRUE(webdav_mkcol(context, "existing").has_value());
  struct Case {
    std::string_view what;
    // Filled while the table below is built, so the requests run in table order, before the loop
    // checks the first of them. Whatever they need must exist before the table.
    Connected<void> result;
    ConnectorError expected;
  };
  // Drops the value and keeps the error, so that operations with different result types fit into
  // one table.
  auto as_void = [](auto result) -> Connected<void> {
    if (!result) return std::unexpected(result.error());
    return {};
  };
  const ConnectorContext wrong = context_for(apache_->https_url(), BasicAuth{"alice", "nope"});
  const ConnectorContext digest =
      context_for(apache_->https_url("/digest"), BasicAuth{Apache::kUser, Apache::kPassword});
  // Creating a folder over an existing one keeps status 405 but is a conflict with its own
  // message. The path with parent segments and the path "//.", which comes down to the root, are
  // refused without a status. For the redirect to another origin the 302 appears only in the
  // message, while the status field stays empty.
  const Case cases[] = {
      {"wrong password", as_void(webdav_list(wrong, "/")),
       {ConnectorErrorKind::auth, 401, "PROPFIND failed: HTTP 401"}},
      {"digest only", as_void(webdav_read(digest, "exists.txt")),
       {ConnectorErrorKind::auth, 401, "GET failed: HTTP 401"}},
      {"forbidden", as_void(webdav_list(context, "forbidden")),
       {ConnectorErrorKind::forbidden, 403, "PROPFIND failed: HTTP 403"}},
      {"missing", as_void(webdav_read(context, "missing.xlsx")),
       {ConnectorErrorKind::not_found, 404, "GET failed: HTTP 404"}},
      {"mkcol over a folder", webdav_mkcol(context, "existing"),
       {ConnectorErrorKind::conflict, 405, "a file or folder with this name already exists"}},
      {"mkcol without parent", webdav_mkcol(context, "no/such"),
       {ConnectorErrorKind::conflict, 409, "MKCOL failed: HTTP 409"}},
      {"create only", as_void(webdav_write(context, "exists.txt", "2", std::nullopt, true)),
       {ConnectorErrorKind::conflict, 412, "PUT failed: HTTP 412"}},
      {"move onto existing", webdav_move(context, "forbidden", "exists.txt", false),
       {ConnectorErrorKind::forbidden, 403, "MOVE failed: HTTP 403"}},
      {"parent segment", webdav_delete(context, "a/../../etc"),
       {ConnectorErrorKind::invalid, std::nullopt, "invalid path a/../../etc"}},
      {"root", webdav_delete(context, "//."),
       {ConnectorErrorKind::invalid, std::nullopt, "the root folder cannot be deleted"}},
      {"cross-origin redirect", as_void(webdav_list(context_for(apache_->https_url("/away"),
                                                                NoAuth{}),
                                                    "/")),
       {ConnectorErrorKind::insecure, std::nullopt,
        "PROPFIND: the server redirected to another host or to plain HTTP (HTTP 302)"}},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.result.has_value()) << c.what;
    EXPECT_EQ(c.result.error(), c.expected) << c.what;
  }
  ASSERT_TRUE(webdav_write(context, "other.txt", "o", std::nullopt, false).has_value());
  // Without overwrite the move is refused and other.txt stays where it is; the next move needs it
  // there. Once overwriting is allowed, exists.txt holds "o" instead of "1".
  auto refused = webdav_move(context, "other.txt", "exists.txt", false);
  EXPECT_EQ(refused.error().status, 412);
  EXPECT_TRUE(webdav_move(context, "other.txt", "exists.txt", true).has_value());
  EXPECT_EQ(webdav_read(context, "exists.txt")->bytes, "o");

  // A redirect within the origin is followed, credentials and all.
  auto same = webdav_read(context_for(apache_->https_url("/same"),
                                      BasicAuth{Apache::kUser, Apache::kPassword}),
                          "exists.txt");
  ASSERT_TRUE(same.has_value()) << same.error().message;
  EXPECT_EQ(same->bytes, "o");
}

TEST_F(WebdavServer, TlsIsVerifiedAndPlainHttpOnlyWhenAllowed) {
  // The false leaves the test's certificate authority out, so the connection fails before any HTTP
  // status exists and the kind is network.
  auto unknown_ca =
      webdav_list(context_for(apache_->https_url(), BasicAuth{Apache::kUser, Apache::kPassword},
                              "", false),
                  "/");
  ASSERT_FALSE(unknown_ca.has_value());
  EXPECT_EQ(unknown_ca.error().kind, ConnectorErrorKind::network);

  // Plain HTTP is refused when the context is built, without a client and before any request,
  // since the address and the flag are enough to decide.
  auto refused = connector_context(nullptr, {apache_->http_url(), "", NoAuth{}, false});
  EXPECT_EQ(refused.error().kind, ConnectorErrorKind::insecure);
  // Loopback is a local-network peer: credentials may go there over plain http.
  auto listed = webdav_list(context_for(apache_->http_url(),
                                        BasicAuth{Apache::kUser, Apache::kPassword}, "", true,
                                        true),
                            "/");
  ASSERT_TRUE(listed.has_value()) << listed.error().message;
}

TEST_F(WebdavServer, CommandsCarryBytesAsBase64) {
  ConnectorState state;
  state.client_options.ca_file = apache_->ca_file();
  // The base address ends in a slash and the root starts with one; joining them must still give
  // the folder created below.
  const ConnectorTarget target{apache_->https_url() + "/", "/cmd",
                               BasicAuth{Apache::kUser, Apache::kPassword}, false};
  // The folder is created with an empty root, because with the root /cmd the same name would mean
  // a folder inside one that does not exist yet. Commands without a result answer with the JSON
  // text null.
  ASSERT_EQ(*connector_mkdir(state, {target.base_url, "", target.auth, false}, "cmd"), "null");
  EXPECT_EQ(*connector_list(state, target, ""), "[]");
  ASSERT_TRUE(connector_write(state, target, "three", "QUJD", std::nullopt, false).has_value());
  // Empty base64 is valid and makes an empty file; it must not be mistaken for missing content.
  ASSERT_TRUE(connector_write(state, target, "empty", "", std::nullopt, true).has_value());
  auto three = connector_read(state, target, "three");
  ASSERT_TRUE(three.has_value());
  EXPECT_TRUE(three->starts_with(R"({"bytesBase64":"QUJD","etag":)")) << *three;
  EXPECT_TRUE(connector_read(state, target, "/empty")->starts_with(R"({"bytesBase64":"",)"));
  // Five characters and three characters are both refused, as padded base64 comes in groups of
  // four.
  for (std::string_view bad : {"QUJD=", "QUJ"}) {
    auto refused = connector_write(state, target, "three", bad, std::nullopt, false);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().message.starts_with("invalid base64: "));
  }
  EXPECT_EQ(*connector_rename(state, target, "three", "four", false), "null");
  auto stat = connector_stat(state, target, "four");
  ASSERT_TRUE(stat.has_value());
  // The size is a floating-point number, so JSON shows 3.0: the four base64 characters written
  // above carry three bytes. The refused writes in between have not changed it.
  EXPECT_TRUE(stat->starts_with(R"({"name":"four","path":"/four","kind":"file","size":3.0,)"))
      << *stat;
  EXPECT_EQ(*connector_delete(state, target, "four"), "null");
  EXPECT_EQ(connector_stat(state, target, "four").error().status, 404);
}

TEST(WebdavScripted, OddRepliesAreRefusedOrSurvived) {
  // Picks a reply by the request's target. Folders are asked for with a slash at the end and files
  // without one, and a target not named here gets 404.
  ScriptedServer server([](const SeenRequest& request) -> std::string {
    if (request.target == "/html/") {
      return testing::reply("207 Multi-Status", "Content-Type: text/html\r\n",
                            "<html><body>Sign in</body></html>");
    }
    if (request.target == "/broken/") {
      return testing::reply("207 Multi-Status", "", "<multistatus><response></multistatus>");
    }
    if (request.target == "/short") {
      // Announces 100 bytes, sends ten and closes. The read has to fail as a network error, or a
      // cut-off file would pass for a complete one.
      return "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly ten..";
    }
    if (request.target == "/noetag") return testing::reply("201 Created");
    if (request.target.starts_with("/loop")) {
      // Each reply adds an x, so /loop leads to /loopx and then to /loopxx. No address comes up
      // twice, which leaves the limit on visited addresses as the only thing that ends the chain.
      return testing::reply("302 Found", "Location: /loop" + request.target.substr(5) + "x\r\n");
    }
    if (request.target == "/hop") return testing::reply("307 Temporary Redirect",
                                                        "Location: /landed\r\n");
    if (request.target == "/landed") return testing::reply("200 OK", "ETag: \"l\"\r\n", "here");
    return testing::reply("404 Not Found");
  });
  auto client = build_http_client();
  ASSERT_TRUE(client.has_value());
  auto context = *connector_context(*client, {server.url(), "", BearerAuth{"t0ken"}, true});

  EXPECT_EQ(webdav_list(context, "html").error().message,
            "bad PROPFIND reply: the reply is not a multistatus document");
  EXPECT_TRUE(webdav_list(context, "broken").error().message.starts_with("bad PROPFIND reply: "));
  EXPECT_EQ(webdav_read(context, "short").error().kind, ConnectorErrorKind::network);

  // No tag on the PUT reply: none is returned, and no lookup follows that could adopt another
  // writer's tag.
  const std::size_t before = server.seen().size();
  auto written = webdav_write(context, "noetag", "abc", std::nullopt, false);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, std::nullopt);
  ASSERT_EQ(server.seen().size(), before + 1);
  EXPECT_EQ(server.seen().back().body, "abc");
  EXPECT_NE(server.seen().back().head.find("Authorization: Bearer t0ken"), std::string::npos);

  // The bytes and the tag both come from the reply at the end of the redirect, not from the 307.
  auto followed = webdav_read(context, "hop");
  ASSERT_TRUE(followed.has_value());
  EXPECT_EQ(followed->bytes, "here");
  EXPECT_EQ(followed->etag, "\"l\"");

  const std::size_t loop_start = server.seen().size();
  EXPECT_EQ(webdav_read(context, "loop").error().message,
            "GET: the server redirected to another host or to plain HTTP (HTTP 302)");
  // The first request counts towards the limit too. The message is the one for leaving the origin,
  // even though this chain stays on one server.
  EXPECT_EQ(server.seen().size(), loop_start + kMaxVisitedUrls);

  // Preconditions go as given: an empty If-Match too, both headers together.
  ASSERT_TRUE(webdav_write(context, "noetag", "", std::string(), true).has_value());
  const std::string head = server.seen().back().head;
  EXPECT_NE(head.find("\r\nIf-Match:"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nIf-None-Match: *"), std::string::npos) << head;
  ASSERT_TRUE(webdav_write(context, "noetag", "", std::nullopt, false).has_value());
  EXPECT_EQ(server.seen().back().head.find("If-"), std::string::npos);

  // A line break in a header value never reaches the wire.
  const std::size_t sent = server.seen().size();
  auto smuggled = webdav_write(context, "x", "", std::string("\"a\"\r\nX-Evil: 1"), false);
  EXPECT_EQ(smuggled.error().kind, ConnectorErrorKind::network);
  EXPECT_EQ(server.seen().size(), sent);
}

}  // namespace
}  // namespace norva::common
