/*
 * Checks, through its public functions, how a connector command's JSON arguments become a target,
 * how records are written back as JSON, and how base URLs and remote paths are cleaned, refused
 * and joined. Most tests walk a table of inputs, and the failure message prints the row's input. A
 * target passes first through argument parsing, then through connector_context, which checks the
 * base URL and root folder, and last through remote_url, which adds an item path. Error texts are
 * compared word for word, so changing a message in the library means changing it here.
 */
#include "norva/common/connector.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "norva/platform/json.hpp"

namespace norva::common {
namespace {

namespace json = platform::json;

// The command name passed here reappears in the error prefix that the failure test expects, so the
// two must change together. The argument text is streamed on a parse failure to show which row was
// malformed JSON.
std::expected<ConnectorTarget, std::string> target_of(std::string_view args_json) {
  auto document = json::parse(args_json);
  EXPECT_TRUE(document.has_value()) << args_json;
  return connector_target_from_args(document->root(), "connector_list");
}

// The object form matches by key and skips unknown ones such as x, extra and more. The array form
// goes by position: baseUrl, rootPath, auth, allowHttp. Leaving out rootPath gives an empty string
// and leaving out allowHttp gives false, in the array form too when only three elements are given.
TEST(ConnectorTarget, ReadsObjectAndArrayForms) {
  struct Case {
    std::string_view args;
    ConnectorTarget expected;
  };
  const Case cases[] = {
      {R"({"target":{"baseUrl":"https://h/dav","auth":{"kind":"none"}}})",
       {"https://h/dav", "", NoAuth{}, false}},
      {R"({"target":{"baseUrl":"u","rootPath":"/r","allowHttp":true,)"
       R"("auth":{"kind":"basic","username":"a","password":"p","x":1}}})",
       {"u", "/r", BasicAuth{"a", "p"}, true}},
      {R"({"target":{"baseUrl":"u","auth":{"kind":"bearer","token":"t","extra":[1]},"more":2}})",
       {"u", "", BearerAuth{"t"}, false}},
      {R"({"target":["u","/r",{"kind":"none","username":"ignored"}]})",
       {"u", "/r", NoAuth{}, false}},
      {R"({"target":["u","/r",{"kind":"none"},true]})", {"u", "/r", NoAuth{}, true}},
  };
  for (const Case& c : cases) {
    auto target = target_of(c.args);
    ASSERT_TRUE(target.has_value()) << c.args << ": " << target.error();
    EXPECT_EQ(*target, c.expected) << c.args;
  }
}

// An unknown auth kind is repeated in the message, but a password or token of the wrong type is
// not: 987654 yields only "invalid type, expected a string". An explicit null for rootPath is an
// error, although leaving the key out is allowed.
TEST(ConnectorTarget, FailuresNameTheCommandAndNeverQuoteASecret) {
  struct Case {
    std::string_view args;
    std::string_view reason;
  };
  const Case cases[] = {
      {R"({"target":{"baseUrl":"u","rootPath":null,"auth":{"kind":"none"}}})",
       "invalid type: null, expected a string"},
      {R"({"target":{"baseUrl":"u"}})", "missing field `auth`"},
      {R"({"target":{"baseUrl":"u","auth":{"kind":"basic","username":"a"}}})",
       "missing field `password`"},
      {R"({"target":{"baseUrl":"u","auth":{"kind":"digest"}}})",
       "unknown variant `digest`, expected one of `basic`, `bearer`, `none`"},
      {R"({"target":["u","/r"]})", "invalid length 2, expected struct ConnectorTarget with 4 elements"},
      {R"({"target":{"baseUrl":"u","auth":{"kind":"basic","username":"a","password":987654}}})",
       "invalid type, expected a string"},
      {R"({"target":{"baseUrl":"u","auth":{"kind":"bearer","token":{"s3cr3t":1}}}})",
       "invalid type, expected a string"},
      {R"({})", "command connector_list missing required key target"},
  };
  for (const Case& c : cases) {
    auto target = target_of(c.args);
    ASSERT_FALSE(target.has_value()) << c.args;
    EXPECT_EQ(target.error(),
              "invalid args `target` for command `connector_list`: " + std::string(c.reason))
        << c.args;
  }
  // Three or four array elements are accepted, so five must fail just as two do above. Only the
  // refusal is fixed here, not its wording.
  EXPECT_FALSE(target_of(R"({"target":["u","/r",{"kind":"none"},true,1]})").has_value());
}

// Compares whole strings, so key order, escaping and number format are part of the contract.
// Absent optional values are written as null rather than left out.
TEST(ConnectorRecords, WriteEveryKeyInOrder) {
  EXPECT_EQ(serialize_entry_list_reply({}), "[]");
  // The folder is given a size of 12.0 but is written with "size":null, because a size is reported
  // for files only. Its etag contains quote marks, which must come out escaped.
  const ConnectorEntry folder{"Docs", "/Docs", true, 12.0, std::nullopt, "\"f\""};
  const ConnectorEntry file{"a \"b\".xlsx", "/Docs/a \"b\".xlsx", false, 1234.0, 784111777000.0,
                            std::nullopt};
  EXPECT_EQ(serialize_entry_reply(folder),
            R"({"name":"Docs","path":"/Docs","kind":"folder","size":null,"modified":null,)"
            R"("etag":"\"f\""})");
  EXPECT_EQ(serialize_entry_list_reply({folder, file}),
            "[" + serialize_entry_reply(folder) + "," +
                R"({"name":"a \"b\".xlsx","path":"/Docs/a \"b\".xlsx","kind":"file",)"
                R"("size":1234.0,"modified":784111777000.0,"etag":null}])");
  // JSON has no infinity or NaN, so both become null. An empty etag stays an empty string, which
  // keeps it distinct from a missing one.
  const ConnectorEntry odd{"x", "/x", false, std::numeric_limits<double>::infinity(), NAN, ""};
  EXPECT_EQ(serialize_entry_reply(odd),
            R"({"name":"x","path":"/x","kind":"file","size":null,"modified":null,"etag":""})");
  EXPECT_EQ(to_json(ConnectorReadResult{"", std::nullopt}), R"({"bytesBase64":"","etag":null})");
  EXPECT_EQ(to_json(ConnectorError{ConnectorErrorKind::not_found, 404, "GET failed: HTTP 404"}),
            R"({"kind":"notFound","status":404,"message":"GET failed: HTTP 404"})");
  EXPECT_EQ(to_json(ConnectorError{ConnectorErrorKind::storage, std::nullopt, "x"}),
            R"({"kind":"storage","status":null,"message":"x"})");
}

TEST(BaseUrl, ChecksAndCleans) {
  struct Case {
    std::string_view raw;
    bool allow_http;
    // Doubles as the switch between the two outcomes: the loop expects an error whenever this is
    // empty, so a row that should pass must give its cleaned URL.
    std::string_view cleaned;  // empty when refused
    ConnectorErrorKind kind = ConnectorErrorKind::invalid;
    std::string_view message = "";
  };
  // Cleaning strips surrounding white space, including the no-break space, and trailing slashes,
  // but keeps the case of the host. The scheme must be lower case. An @ after the first path slash
  // is ordinary text, while one in the host part means embedded credentials, which are refused and
  // masked as *** in the message. A query or fragment is refused as well.
  const Case cases[] = {
      {" \u00a0https://H/dav// \t", false, "https://H/dav"},
      {"https://H:8443", false, "https://H:8443"},
      {"https://H/a@b", false, "https://H/a@b"},
      {"http://h/dav", true, "http://h/dav"},
      {"http://h/dav", false, "", ConnectorErrorKind::insecure,
       "plain http:// is not allowed for this connection"},
      {"HTTPS://h", false, "", ConnectorErrorKind::invalid, "not an http(s) URL: HTTPS://h"},
      {"ftp://u:pw@h/x", false, "", ConnectorErrorKind::invalid,
       "not an http(s) URL: ftp://***@h/x"},
      {"https://", false, "", ConnectorErrorKind::invalid, "invalid server URL https://"},
      {"https:///dav", false, "", ConnectorErrorKind::invalid, "invalid server URL https:///dav"},
      {"https://alice:hunter2@h/dav", false, "", ConnectorErrorKind::invalid,
       "invalid server URL https://***@h/dav"},
      {"https://h/dav?x=1", false, "", ConnectorErrorKind::invalid,
       "invalid server URL https://h/dav?x=1"},
      {"https://h/dav#f", false, "", ConnectorErrorKind::invalid,
       "invalid server URL https://h/dav#f"},
  };
  for (const Case& c : cases) {
    auto checked = check_base_url(c.raw, c.allow_http);
    if (!c.cleaned.empty()) {
      ASSERT_TRUE(checked.has_value()) << c.raw << ": " << checked.error().message;
      EXPECT_EQ(*checked, c.cleaned);
    } else {
      ASSERT_FALSE(checked.has_value()) << c.raw;
      EXPECT_EQ(checked.error(), (ConnectorError{c.kind, std::nullopt, std::string(c.message)}));
    }
  }
  // The origin keeps an explicit port, even the default 443, and the path of a URL without one is
  // empty rather than "/".
  EXPECT_EQ(url_origin("https://H:443/dav/x"), "https://H:443");
  EXPECT_EQ(url_path("https://H:8443"), "");
  EXPECT_EQ(url_path("https://H/dav/x"), "/dav/x");
}

TEST(RemotePath, NormalisesAndRefusesParentSegments) {
  struct Case {
    std::string_view path;
    std::string_view normalized;  // empty when refused
  };
  // Empty and "." segments vanish, so "/a//b/./c/" becomes "/a/b/c", while "..." is an ordinary
  // name. Any ".." is refused rather than resolved, even in "a/../b", which would stay inside. The
  // NUL row needs its explicit length of 3, since a plain literal would end at "a".
  const Case cases[] = {
      {"", "/"},          {".", "/"},           {"/", "/"},           {"//", "/"},
      {"/a//b/./c/", "/a/b/c"}, {"...", "/..."}, {"a b/%#?:", "/a b/%#?:"},
      {"a/../b", ""},     {"..", ""},           {"a\\b", ""},         {std::string_view("a\0b", 3), ""},
  };
  for (const Case& c : cases) {
    auto normalized = normalize_remote_path(c.path);
    // Empty can stand for refusal because an accepted path has at least its leading slash.
    if (!c.normalized.empty()) {
      ASSERT_TRUE(normalized.has_value()) << c.path;
      EXPECT_EQ(*normalized, c.normalized);
    } else {
      ASSERT_FALSE(normalized.has_value()) << c.path;
      EXPECT_EQ(normalized.error().message, "invalid path " + std::string(c.path));
    }
  }
  // Escaping works on UTF-8 bytes, so one u-umlaut becomes two escapes, %C3%BC. Slashes stay as
  // separators, and a percent sign is itself escaped to %25.
  EXPECT_EQ(encode_remote_path("/\u00fc/%/a b/~-._/#?"), "/%C3%BC/%25/a%20b/~-._/%23%3F");
}

TEST(RemotePath, BuildsRequestUrlsBelowTheRoot) {
  // The spaces around the base URL and the slashes around the root folder are cleaned before
  // joining, so the root URL has single slashes and no trailing one.
  ConnectorTarget target{" https://H/dav ", "/Team Docs/", NoAuth{}, false};
  auto context = connector_context(nullptr, target);
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(context->root_url, "https://H/dav/Team%20Docs");
  EXPECT_EQ(context->origin, "https://H");
  EXPECT_EQ(*remote_url(context->root_url, "2024/q1.xlsx", false),
            "https://H/dav/Team%20Docs/2024/q1.xlsx");
  // The last argument asks for the trailing slash of a folder URL. The root itself gets one either
  // way, and asking for it does not double it.
  EXPECT_EQ(*remote_url(context->root_url, "2024", true), "https://H/dav/Team%20Docs/2024/");
  EXPECT_EQ(*remote_url(context->root_url, "/", false), "https://H/dav/Team%20Docs/");
  EXPECT_EQ(*remote_url(context->root_url, "", true), "https://H/dav/Team%20Docs/");
  EXPECT_FALSE(remote_url(context->root_url, "x/../../etc", false).has_value());

  // A bad base URL is reported before a bad root folder.
  auto both_bad = connector_context(nullptr, {"ftp://h", "..", NoAuth{}, false});
  EXPECT_EQ(both_bad.error().message, "not an http(s) URL: ftp://h");
  auto bad_root = connector_context(nullptr, {"https://h", "a/..", NoAuth{}, false});
  EXPECT_EQ(bad_root.error().message, "invalid path a/..");
}

}  // namespace
}  // namespace norva::common
