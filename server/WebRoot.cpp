/*
 * Maps a request's target to a file under one canonical folder and builds the reply for it.
 * WebRoot::Answer drives the rest: RelativeName decodes the target and judges it by its spelling,
 * then OpenBelow follows links and judges where the path really leads. Failing either check gives
 * the same 404. The file that was opened, plain or packed, then supplies the tag, the size and the
 * body. The class keeps just root_, fixed at construction, so each answer reflects the disk at
 * that moment.
 */
#include "server/WebRoot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace server {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCacheControl = "no-cache";  // keep it, but ask whether it changed
// A name that carries its content's hash never changes its bytes: a new build is a new name.
constexpr std::string_view kImmutable = "public, max-age=31536000, immutable";

// The page runs its own files and WebAssembly only, talks to its own server only, and is never
// framed by another site.
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self' data: blob:; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
// An empty list switches the feature off for the page and its frames alike; (self) leaves
// fullscreen to the page's own origin.
constexpr std::string_view kPermissionsPolicy =
    "camera=(), microphone=(), geolocation=(), payment=(), usb=(), fullscreen=(self)";

}  // namespace

// Built anew at each call, because Answer appends its own headers to the list it gets.
std::vector<std::pair<std::string, std::string>> PageHeaders() {
    return {{"Content-Security-Policy", std::string(kContentSecurityPolicy)},
            {"X-Frame-Options", "DENY"},
            {"Referrer-Policy", "no-referrer"},
            {"Permissions-Policy", std::string(kPermissionsPolicy)},
            {"X-Content-Type-Options", "nosniff"}};
}

namespace {

HttpReply Plain(int status, std::string text) { return {status, std::move(text) + "\n", "text/plain; charset=utf-8"}; }

// A refused name and a missing file get this same reply, so the client cannot tell which it was.
HttpReply NotFound() {
    HttpReply reply = Plain(404, "not found");
    reply.headers = PageHeaders();
    return reply;
}

// Whether a name is NAME.HASH.ENDING, HASH 16 hex digits or more (what the page's build writes).
bool Hashed(std::string_view name) {
    // Judge the last segment alone, so that dots in a folder's name are not taken for those around
    // the hash.
    name = name.substr(name.rfind('/') == std::string_view::npos ? 0 : name.rfind('/') + 1);
    const std::size_t first = name.find('.');
    if (first == std::string_view::npos) return false;
    const std::size_t second = name.find('.', first + 1);
    if (second == std::string_view::npos) return false;
    // In sicbo.0123456789abcdef.wasm the dots are at 5 and 22, so the piece has 22 - 5 - 1 = 16
    // characters and passes. In app.min.js it is "min", too short, and the file is revalidated
    // each time. Uppercase digits do not count.
    const std::string_view hash = name.substr(first + 1, second - first - 1);
    return hash.size() >= 16 && hash.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path with its escapes decoded; nothing for a broken escape or a NUL.
std::optional<std::string> Unescape(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (c == '%') {
            // Both digits must exist before they are read: in "/%2" the escape starts at 1, and 1
            // + 2 reaches the size 3, so it is refused.
            if (i + 2 >= path.size()) return std::nullopt;
            const int high = HexDigit(path[i + 1]);
            const int low = HexDigit(path[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // "%2e" gives 2 * 16 + 14 = 46, a dot. Decoding happens once: "%252e" becomes the text
            // "%2e" and stays so.
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // The name later reaches open() as a C string, which would end at a NUL and name another
        // file than the one checked.
        if (c == '\0') return std::nullopt;
        out += c;
    }
    return out;
}

// The file's path below the root, from a request's target; nothing when it names no file
// there: a dot segment, an empty one, a folder, or a dot-file (.git, .env: never the page's).
std::optional<std::string> RelativeName(std::string_view target) {
    // Cut before decoding, so that an encoded "%3F" stays part of the name instead of starting a
    // query.
    target = target.substr(0, target.find_first_of("?#"));
    if (!target.starts_with('/')) return std::nullopt;
    // Decode before looking at segments; otherwise "%2e%2e" or "%2f" would pass as ordinary
    // characters.
    const std::optional<std::string> path = Unescape(target);
    if (!path) return std::nullopt;
    if (*path == "/") return "index.html";
    std::string_view rest = std::string_view(*path).substr(1);
    // "/img/a.png" is checked as "img", then "a.png", which has no slash after it and ends the
    // loop. "/img/" leaves an empty last segment and is refused.
    for (std::string_view left = rest;;) {
        const std::size_t slash = left.find('/');
        const std::string_view segment = left.substr(0, slash);
        if (segment.empty() || segment.starts_with('.')) return std::nullopt;
        if (slash == std::string_view::npos) break;
        left.remove_prefix(slash + 1);
    }
    return std::string(rest);
}

// Compares text, so both paths must be canonical. The character after the root has to be a slash:
// with root /srv/web, /srv/web2/x matches the first 8 characters but has '2' next. A root of "/"
// already ends in one. The root itself is not below itself.
bool Below(const fs::path& root, const fs::path& path) {
    const std::string& r = root.native();
    const std::string& p = path.native();
    return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && (r.ends_with('/') || p[r.size()] == '/');
}

// Sole owner of a descriptor: a move leaves -1 behind, so it is closed once.
struct OpenFile {
    int fd = -1;
    struct stat info {};
    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    OpenFile(OpenFile&& other) noexcept : fd(other.fd), info(other.info) { other.fd = -1; }
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// The regular file at root/name once every link in it is followed, if that stays below root.
std::optional<OpenFile> OpenBelow(const fs::path& root, const std::string& name) {
    std::error_code error;
    // Resolving fails for a name that does not exist, which is how a file without a gzip copy
    // comes back as nothing.
    const fs::path real = fs::canonical(root / name, error);
    if (error || !Below(root, real)) return std::nullopt;
    OpenFile file;
    // The canonical path has no link left, and one put there since is not followed; nor does
    // a FIFO hold the opening up.
    file.fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    // Asking the descriptor, not the path, ties size and time to the very file that will be sent.
    // A folder can be opened for reading too, and is turned away here; the destructor closes it.
    if (file.fd < 0 || ::fstat(file.fd, &file.info) != 0 || !S_ISREG(file.info.st_mode)) return std::nullopt;
    return file;
}

// Size and modification time in nanoseconds, both in hex: 4096 bytes changed one second after the
// epoch give "1000-3b9aca00", quotes included as the header carries them. The suffix keeps the
// gzip copy's tag distinct even if both numbers agree.
std::string ETag(const struct stat& info, bool gzip) {
    char text[80];
    std::snprintf(text, sizeof text, "\"%llx-%llx%s\"", static_cast<unsigned long long>(info.st_size),
                  static_cast<unsigned long long>(info.st_mtim.tv_sec) * 1'000'000'000ULL +
                      static_cast<unsigned long long>(info.st_mtim.tv_nsec),
                  gzip ? "-gz" : "");
    return text;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// If-None-Match compares weakly: W/"x" matches "x".
bool Matches(std::string_view ifNoneMatch, std::string_view tag) {
    // Splitting at commas cannot cut a tag made by ETag, which holds none. An empty header matches
    // nothing.
    while (!ifNoneMatch.empty()) {
        const std::size_t comma = ifNoneMatch.find(',');
        std::string_view one = Trim(ifNoneMatch.substr(0, comma));
        if (one == "*") return true;
        if (one.starts_with("W/")) one.remove_prefix(2);
        if (one == tag) return true;
        // Needed before the step below: npos + 1 wraps to 0, nothing would be removed and the loop
        // would not end.
        if (comma == std::string_view::npos) break;
        ifNoneMatch.remove_prefix(comma + 1);
    }
    return false;
}

bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::string_view WebContentType(std::string_view name) {
    struct Type {
        std::string_view ending;
        std::string_view type;
    };
    static constexpr Type kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".css", "text/css; charset=utf-8"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/vnd.microsoft.icon"},
        {".txt", "text/plain; charset=utf-8"},
        {".gz", "application/gzip"},
    };
    for (const Type& type : kTypes) {
        // The name must be longer than the ending, so a bare ".js" gets the default type.
        if (name.size() > type.ending.size() && IEquals(name.substr(name.size() - type.ending.size()), type.ending)) {
            return type.type;
        }
    }
    return "application/octet-stream";
}

bool AcceptsGzip(std::string_view acceptEncoding) {
    // A coding named outright outranks "*" wherever it stands: "gzip;q=0, *" sets named and star
    // but not gzip, and the result is false. An empty value leaves all three false.
    bool named = false;
    bool star = false;
    bool gzip = false;
    while (!acceptEncoding.empty()) {
        const std::size_t comma = acceptEncoding.find(',');
        const std::string_view one = Trim(acceptEncoding.substr(0, comma));
        const std::size_t semicolon = one.find(';');
        const std::string_view coding = Trim(one.substr(0, semicolon));
        bool takes = true;
        if (semicolon != std::string_view::npos) {
            std::string_view parameter = Trim(one.substr(semicolon + 1));
            if (parameter.starts_with("q=") || parameter.starts_with("Q=")) {
                parameter.remove_prefix(2);
                // q=0, q=0.0, q=0.000: refused; anything else takes it.
                takes = parameter.find_first_not_of("0.") != std::string_view::npos || parameter.empty();
            }
        }
        if (IEquals(coding, "gzip") || IEquals(coding, "x-gzip")) {
            named = true;
            gzip = takes;
        } else if (coding == "*") {
            star = takes;
        }
        if (comma == std::string_view::npos) break;
        acceptEncoding.remove_prefix(comma + 1);
    }
    return named ? gzip : star;
}

WebRoot::WebRoot(const fs::path& folder) {
    std::error_code error;
    // Below compares against this text, so it must be free of links and dots.
    root_ = fs::canonical(folder, error);
    // The overload with an error code does not throw, so a missing folder and a plain file both
    // end in the exception below.
    if (error || !fs::is_directory(root_, error)) {
        throw std::invalid_argument("--web-root " + folder.string() + ": no such folder");
    }
}

HttpReply WebRoot::Answer(const HttpRequest& request) const {
    const bool head = request.method == "HEAD";
    const std::optional<std::string> name = RelativeName(request.target);
    if (!name) return NotFound();
    std::optional<OpenFile> plain = OpenBelow(root_, *name);
    if (!plain) return NotFound();
    // Looked for even when the browser takes no gzip, since Vary depends on the copy existing. A
    // name already ending in .gz is served as it is.
    std::optional<OpenFile> packed = name->ends_with(".gz") ? std::nullopt : OpenBelow(root_, *name + ".gz");
    const bool gzip = packed && AcceptsGzip(request.acceptEncoding);
    OpenFile& file = gzip ? *packed : *plain;

    HttpReply reply;
    // Typed by the name asked for: app.js sent from app.js.gz is still JavaScript, and
    // Content-Encoding tells of the packing.
    reply.contentType = std::string(WebContentType(*name));
    const std::string tag = ETag(file.info, gzip);
    reply.headers = PageHeaders();
    reply.headers.emplace_back("ETag", tag);
    reply.headers.emplace_back("Cache-Control", std::string(Hashed(*name) ? kImmutable : kCacheControl));
    // Either copy may be asked for at this name, so a cache must tell them apart.
    if (packed) reply.headers.emplace_back("Vary", "Accept-Encoding");
    if (gzip) reply.headers.emplace_back("Content-Encoding", "gzip");
    const auto size = static_cast<std::uint64_t>(file.info.st_size);
    // Tested after the headers are filled in, so a 304 carries the tag and caching rules too, and
    // before the HEAD case, so HEAD can also get one.
    if (Matches(request.ifNoneMatch, tag)) {
        reply.status = 304;
        reply.headLength = size;
        return reply;
    }
    if (head) {
        reply.headLength = size;
        return reply;
    }
    // Leaving -1 behind keeps file's destructor from closing the descriptor the body now holds;
    // the copy not chosen is closed on return.
    reply.file = std::make_shared<FileBody>(std::exchange(file.fd, -1), size);
    return reply;
}

}  // namespace server
