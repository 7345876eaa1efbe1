// The game's page served by a real server on 127.0.0.1: types, the gzip copy, revalidation,
// HEAD, and nothing reached outside the page's folder however the path is written.
#include <sys/stat.h>

#include <fstream>
#include <map>

#include "server/WebRoot.h"
#include "tests/server/ServerTestSupport.h"

namespace {

using server_test::RawConnection;
using server_test::TempDir;

// One answer split out of the raw bytes of a connection. Status 0 is kept when the text could not
// be read as an answer, so a comparison with a real status code then fails.
struct RawAnswer {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    // The name must be given in lower case, since the keys were lowered while parsing. An absent
    // header reads as "(none)", which keeps it apart from a header that is present with other text
    // and lets a test expect absence with a plain comparison.
    [[nodiscard]] std::string Header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? "(none)" : found->second;
    }
};

// Splits at the first blank line, so a CRLF pair inside a binary body does no harm. Text without a
// complete header block, or not starting with "HTTP/1.1 ", gives the default answer with status 0.
// That prefix is nine characters long, which is why the three status digits are read from offset
// 9.
RawAnswer Parse(const std::string& text) {
    RawAnswer answer;
    const std::size_t end = text.find("\r\n\r\n");
    if (end == std::string::npos || !text.starts_with("HTTP/1.1 ")) return answer;
    answer.status = std::stoi(text.substr(9, 3));
    std::size_t line = text.find("\r\n") + 2;
    // The last header's own CRLF is the one found at end, so line then becomes end + 2 and the
    // loop stops. With no headers at all, line starts at end + 2 and the loop is never entered.
    while (line < end) {
        const std::size_t next = text.find("\r\n", line);
        const std::string header = text.substr(line, next - line);
        const std::size_t colon = header.find(':');
        std::string name = header.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The colon search takes the first one, so values that contain colons stay whole. A header
        // sent twice keeps only its last value.
        answer.headers[name] = header.substr(header.find_first_not_of(' ', colon + 1));
        line = next + 2;
    }
    // Whatever follows the blank line is taken as it came, without checking it against
    // Content-Length. That lets the HEAD and 304 checks notice a body that should not be there.
    answer.body = text.substr(end + 4);
    return answer;
}

// Repeatable filler: each byte is 7 above the one before, wrapping within a char, so seed 'j'
// gives j, q, x and so on. Different seeds give different bytes from the first one on, so a body
// shows which file it came from.
std::string Bytes(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + static_cast<char>(i * 7));
    return bytes;
}

// Creates missing parent folders and replaces a file already there. The stream is a temporary, so
// it is closed and its bytes handed over before the next statement sends a request.
void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A page's folder with a secret beside it, and a server answering it.
class WebRootTest : public testing::Test {
protected:
    // The folder is filled first and the server started last, so every file, link and pipe exists
    // before the first request.
    void SetUp() override {
        const auto page = dir.path() / "web";
        for (const auto& [name, bytes] : files) Write(page / name, bytes);
        Write(dir.path() / "secret.txt", "outside");
        std::filesystem::create_symlink(dir.path() / "secret.txt", page / "link.txt");
        // Unlike the other links, this one ends inside the page's folder, and the first test
        // expects it to be served.
        std::filesystem::create_symlink(page / "index.html", page / "home.html");
        // A link to a whole folder: through it both secret.txt and the server's own database lie
        // under a path that looks like the page's.
        std::filesystem::create_symlink(dir.path(), page / "up");
        // A folder beside the page's whose name begins with the page folder's.
        Write(dir.path() / "web-old" / "secret.txt", "outside");
        // A relative link is resolved from the folder holding it, so this ends in web-old. A check
        // that merely compares the start of the path text would take web-old for something within
        // web.
        std::filesystem::create_symlink("../web-old/secret.txt", page / "old.txt");
        // Opening a pipe for reading normally waits for a writer, and none ever comes here. A
        // server that opened it like a file could hang instead of answering 404.
        ASSERT_EQ(::mkfifo((page / "pipe.js").c_str(), 0600), 0);
        server::ServerOptions options;
        options.dbPath = dir.File("server.db");
        options.webRoot = page.string();
        options.threads = 2;
        game = std::make_unique<server::GameServer>(std::move(options));
        game->Start();
    }

    // Sends the target exactly as written, so dot segments and percent codes reach the server
    // untouched. Each line in headers must end with its own CRLF, because only the closing blank
    // line is added after them. Every call opens a new connection and asks the server to close it
    // after the answer.
    RawAnswer Ask(const std::string& method, const std::string& target, const std::string& headers = "") {
        RawConnection connection(game->port());
        EXPECT_TRUE(connection.connected());
        connection.Send(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n");
        return Parse(connection.Read(std::chrono::seconds(10)));
    }

    // Declared before game, so it is destroyed after it: the server is gone before the folder
    // object is.
    TempDir dir;
    // Name to contents, both for filling the folder and for checking bodies. The .gz entries are
    // not real gzip data, just bytes unlike those of the plain file. The dot files hold "outside",
    // the same word as the secrets, so one search finds a leak of either kind.
    std::map<std::string, std::string> files = {
        {"index.html", "<!doctype html><canvas id=\"canvas\"></canvas>"},
        {"sicbo.js", Bytes(3000, 'j')},
        {"sicbo.js.gz", Bytes(900, 'J')},
        {"sicbo.wasm", Bytes(70'000, 'w')},
        {"sicbo.wasm.gz", Bytes(20'000, 'W')},
        {"sicbo.data", Bytes(5000, 'd')},
        {"style.css", "canvas{width:100%}"},
        {"icon.png", Bytes(64, 'p')},
        {"manifest.json", "{}"},
        {"logo.svg", "<svg/>"},
        {"favicon.ico", Bytes(32, 'i')},
        {"fonts/deep.data", Bytes(10, 'f')},
        {"sicbo.0123456789abcdef.wasm", Bytes(2000, 'h')},
        {"sicbo.0123456789abcdef.wasm.gz", Bytes(800, 'H')},
        {".git/config", "outside"},
        {".env", "outside"},
        {"fonts/.hidden", "outside"},
    };
    std::unique_ptr<server::GameServer> game;
};

TEST_F(WebRootTest, AnswersEachFileWithItsTypeAndItsGzipCopyWhereTheBrowserTakesIt) {
    struct Case {
        const char* target;
        const char* acceptEncoding;
        const char* type;
        const char* sent;  // the file whose bytes come back
        bool gzip;
    } cases[] = {
        {"/", "gzip, deflate, br", "text/html; charset=utf-8", "index.html", false},
        {"/index.html?v=2", "", "text/html; charset=utf-8", "index.html", false},
        {"/sicbo.js", "gzip, deflate, br", "text/javascript; charset=utf-8", "sicbo.js.gz", true},
        {"/sicbo.js", "", "text/javascript; charset=utf-8", "sicbo.js", false},
        {"/sicbo.wasm", "br;q=1.0, GZIP;q=0.5", "application/wasm", "sicbo.wasm.gz", true},
        {"/sicbo.wasm", "gzip;q=0, *", "application/wasm", "sicbo.wasm", false},
        {"/sicbo.wasm", "*", "application/wasm", "sicbo.wasm.gz", true},
        {"/sicbo.wasm", "identity", "application/wasm", "sicbo.wasm", false},
        {"/sicbo.wasm.gz", "gzip", "application/gzip", "sicbo.wasm.gz", false},
        {"/sicbo.data", "gzip", "application/octet-stream", "sicbo.data", false},
        {"/style.css", "", "text/css; charset=utf-8", "style.css", false},
        {"/icon.png", "", "image/png", "icon.png", false},
        {"/manifest.json", "", "application/json", "manifest.json", false},
        {"/logo.svg", "", "image/svg+xml", "logo.svg", false},
        {"/favicon.ico", "", "image/vnd.microsoft.icon", "favicon.ico", false},
        {"/fonts/deep.data", "", "application/octet-stream", "fonts/deep.data", false},
        {"/%66onts/deep%2Edata", "", "application/octet-stream", "fonts/deep.data", false},
        {"/home.html", "", "text/html; charset=utf-8", "index.html", false},
        {"/sicbo.0123456789abcdef.wasm", "gzip", "application/wasm", "sicbo.0123456789abcdef.wasm.gz", true},
    };
    for (const Case& c : cases) {
        // An empty entry sends no Accept-Encoding line at all, rather than one with an empty
        // value.
        const std::string accept = *c.acceptEncoding ? std::string("Accept-Encoding: ") + c.acceptEncoding + "\r\n" : "";
        const RawAnswer answer = Ask("GET", c.target, accept);
        SCOPED_TRACE(std::string(c.target) + " taking \"" + c.acceptEncoding + "\"");
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.Header("content-type"), c.type);
        EXPECT_EQ(answer.body, files.at(c.sent));
        EXPECT_EQ(answer.Header("content-encoding"), c.gzip ? "gzip" : "(none)");
        // Vary is expected whenever a .gz copy exists, even if the plain file was sent, since a
        // cache must keep the two apart. Both "sicbo.js" and "sicbo.js.gz" lead to "sicbo.js.gz",
        // which is in files; "sicbo.data" leads to "sicbo.data.gz", which is not. A .gz file asked
        // for by its own name has no second form.
        const bool twoCopies = files.contains(std::string(c.sent).substr(0, std::string(c.sent).find(".gz")) + ".gz") &&
                               !std::string(c.target).ends_with(".gz");
        EXPECT_EQ(answer.Header("vary"), twoCopies ? "Accept-Encoding" : "(none)");
        // A name carrying the hash may be cached for 31536000 seconds, which is 365 days, without
        // asking again. Other names must be revalidated each time, which is what their ETag
        // serves.
        const bool hashed = std::string(c.target).find(".0123456789abcdef.") != std::string::npos;
        EXPECT_EQ(answer.Header("cache-control"), hashed ? "public, max-age=31536000, immutable" : "no-cache");
        EXPECT_NE(answer.Header("etag"), "(none)");
    }
}

// The targets include a missing file and a refused one, so the headers are required on error
// answers as well as on served files.
TEST_F(WebRootTest, EveryAnswerCarriesThePagesSecurityHeaders) {
    for (const char* target : {"/", "/sicbo.js", "/missing.js", "/.git/config"}) {
        const RawAnswer answer = Ask("GET", target);
        SCOPED_TRACE(target);
        const std::string policy = answer.Header("content-security-policy");
        for (const char* part : {"default-src 'self'", "script-src 'self' 'wasm-unsafe-eval'", "frame-ancestors 'none'",
                                 "object-src 'none'"}) {
            EXPECT_NE(policy.find(part), std::string::npos) << policy;
        }
        // The required 'wasm-unsafe-eval' does not contain this text, so the search only trips on
        // inline script or style being allowed.
        EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos) << policy;
        EXPECT_EQ(answer.Header("x-frame-options"), "DENY");
        EXPECT_EQ(answer.Header("referrer-policy"), "no-referrer");
        EXPECT_NE(answer.Header("permissions-policy").find("camera=()"), std::string::npos);
        EXPECT_EQ(answer.Header("x-content-type-options"), "nosniff");
    }
}

TEST_F(WebRootTest, ReachesNothingOutsideItsFolderAndListsNoFolder) {
    // The names that do exist in the folder, such as /fonts and /pipe.js, get the same 404 as
    // missing ones. "/%252e/index.html" decodes once to "/%2e/index.html", which names a folder
    // that does not exist.
    for (const char* target : {"/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt", "/..%2fsecret.txt",
                               "/link.txt", "/old.txt", "/up/secret.txt", "/up/server.db", "/./index.html",
                               "//index.html", "/fonts", "/fonts/", "/up", "/missing.js", "/%zz", "/index.html%00.png",
                               "/pipe.js", "index.html", "*", "/.git/config", "/%2egit/config", "/.env",
                               "/fonts/.hidden",
                               // dot segments that would stay inside, plain or encoded, and an
                               // encoded one encoded again, which is decoded once only
                               "/%2e/index.html", "/%2E/index.html", "/%252e/index.html", "/fonts/../index.html",
                               "/fonts/%2e%2e/index.html", "/fonts%2f%2e%2e%2findex.html"}) {
        const RawAnswer answer = Ask("GET", target);
        EXPECT_EQ(answer.status, 404) << target;
        EXPECT_EQ(answer.body.find("outside"), std::string::npos) << target;
    }
}

TEST_F(WebRootTest, RevalidatesByETagAndAnswersHeadWithTheLengthAlone) {
    const RawAnswer plain = Ask("GET", "/sicbo.wasm");
    const RawAnswer packed = Ask("GET", "/sicbo.wasm", "Accept-Encoding: gzip\r\n");
    ASSERT_EQ(plain.status, 200);
    // The two copies differ in bytes, so they need different tags; with a shared one, a browser
    // could keep the wrong copy after a 304.
    EXPECT_NE(plain.Header("etag"), packed.Header("etag"));

    const RawAnswer same = Ask("GET", "/sicbo.wasm", "If-None-Match: " + plain.Header("etag") + "\r\n");
    EXPECT_EQ(same.status, 304);
    EXPECT_EQ(same.body, "");
    EXPECT_EQ(same.Header("etag"), plain.Header("etag"));
    // The matching tag comes second in the list and is marked weak. If-None-Match compares weakly,
    // so the W/ prefix must not prevent the match.
    EXPECT_EQ(Ask("GET", "/sicbo.wasm", "If-None-Match: \"other\", W/" + packed.Header("etag") + "\r\nAccept-Encoding: gzip\r\n").status,
              304);
    // The other copy's tag does not stand for this one.
    EXPECT_EQ(Ask("GET", "/sicbo.wasm", "If-None-Match: " + packed.Header("etag") + "\r\n").status, 200);

    // A file changed in place gets a new tag.
    Write(dir.path() / "web" / "sicbo.data", Bytes(5001, 'e'));
    // The inner request runs first and fetches the tag of the rewritten file; sending it straight
    // back must give 304, so the tag holds still while the file does.
    const RawAnswer changed = Ask("GET", "/sicbo.data", "If-None-Match: " + Ask("GET", "/sicbo.data").Header("etag") + "\r\n");
    EXPECT_EQ(changed.status, 304);
    // Length and contents both change, 5001 bytes to 5002, so the new tag need not depend on the
    // clock having moved between the writes.
    Write(dir.path() / "web" / "sicbo.data", Bytes(5002, 'f'));
    // The tag comes from the 304 above, which therefore has to carry one.
    EXPECT_EQ(Ask("GET", "/sicbo.data", "If-None-Match: " + changed.Header("etag") + "\r\n").status, 200);

    const RawAnswer head = Ask("HEAD", "/sicbo.wasm", "Accept-Encoding: gzip\r\n");
    EXPECT_EQ(head.status, 200);
    // The length is that of the gzip copy, 20000, and not the plain file's 70000: HEAD picks a
    // copy just as GET would.
    EXPECT_EQ(head.Header("content-length"), std::to_string(files.at("sicbo.wasm.gz").size()));
    EXPECT_EQ(head.Header("content-encoding"), "gzip");
    EXPECT_EQ(head.Header("content-type"), "application/wasm");
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(Ask("HEAD", "/missing.js").status, 404);
}

// Serving a page from the same port must leave the posted commands and the two status paths
// answering as before.
TEST_F(WebRootTest, KeepsTheGameHealthAndMetricsAsTheyAre) {
    httplib::Client client = server_test::MakeClient(game->port());
    const server_test::Answer genealogy = server_test::Post(client, R"({"cmd":"genealogy"})");
    EXPECT_EQ(genealogy.status, 200);
    EXPECT_STREQ(genealogy.json["cmd"].GetString(), "genealogy") << genealogy.body;
    EXPECT_EQ(client.Get("/healthz")->body, "ok\n");
    EXPECT_EQ(client.Get("/metrics")->status, 200);
    // The path names a file that exists, so the refusal is about the method, and Allow has to list
    // those that work. POST is among them because the game's commands arrive that way.
    const auto put = client.Put("/index.html", "x", "text/plain");
    EXPECT_EQ(put->status, 405);
    EXPECT_EQ(put->get_header_value("Allow"), "GET, HEAD, POST");
}

// Builds WebRoot directly, with no server. A missing path and a path to a plain file must both
// throw on construction, so a wrong setting shows at once and not as a 404 on each request.
TEST(WebRoot, RefusesAFolderThatIsNotThere) {
    const TempDir dir;
    Write(dir.path() / "file", "x");
    for (const std::string& folder : {dir.File("missing"), dir.File("file")}) {
        EXPECT_THROW(server::WebRoot{folder}, std::invalid_argument) << folder;
    }
}

}  // namespace
