// The game's page as the server hands it out: the files of one folder answered to GET and
// HEAD at "/" ("/" itself is index.html), each with its type, its gzip copy NAME.gz where the
// browser takes gzip, and an ETag a browser revalidates its copy with. A name with its
// content's hash in it (sicbo.0123456789abcdef.wasm) is kept by the browser for good; any other
// is asked about each time. A file is sent from the disk as the socket takes it, never held in
// memory. Nothing outside the folder is reachable: no "..", encoded or not, no symbolic link
// out, no listing of a folder, no dot-file. Every answer carries the page's security headers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/HttpServer.h"

namespace server {

class WebRoot {
public:
    // Throws std::invalid_argument when `folder` is not a readable folder.
    explicit WebRoot(const std::filesystem::path& folder);

    // For a GET or HEAD request.
    [[nodiscard]] HttpReply Answer(const HttpRequest& request) const;

    [[nodiscard]] const std::filesystem::path& folder() const { return root_; }

private:
    std::filesystem::path root_;  // canonical
};

// What every answer of the page's folder carries: its Content-Security-Policy (its own files and
// WebAssembly, no framing), Referrer-Policy, Permissions-Policy, X-Content-Type-Options.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> PageHeaders();

// The Content-Type of a file by its name's ending; application/octet-stream when unknown.
[[nodiscard]] std::string_view WebContentType(std::string_view name);

// Whether an Accept-Encoding value takes gzip (by name or by "*", with a q above 0).
[[nodiscard]] bool AcceptsGzip(std::string_view acceptEncoding);

}  // namespace server
