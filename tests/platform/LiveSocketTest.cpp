// The desktop's live socket against a real WebSocket server on loopback (Boost.Beast, on a
// thread of the test's): the opening carries the path and the headers, messages go both ways
// in order (those sent before the socket opened too), and a close is told once.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/LiveSocket.h"
#include "support/TestEngine.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Takes one socket, keeps what its opening carried, echoes two messages and closes.
class EchoServer {
public:
    // The whole conversation runs on this thread with blocking calls, and an error on the way ends
    // it early. The acceptor is already listening before the body starts the thread, so a client
    // that connects at once waits in its queue instead of being refused.
    EchoServer() {
        thread_ = std::thread([this] {
            beast::error_code error;
            tcp::socket peer = acceptor_.accept(error);
            if (error) return;
            beast::flat_buffer buffer;
            http::request<http::string_body> opening;
            // The upgrade request is read by hand so that its path and header can be kept;
            // accept() is then given the request already read, since nothing of it is left on the
            // connection.
            http::read(peer, buffer, opening, error);
            if (error) return;
            target = std::string(opening.target());
            authorization = std::string(opening[http::field::authorization]);
            websocket::stream<tcp::socket> socket(std::move(peer));
            socket.accept(opening, error);
            // Two rounds of read and answer: "one" comes back as "echo one", "two" as "echo two".
            // An error ends the loop, and the strings kept above stay as they were.
            for (int i = 0; i < 2 && !error; ++i) {
                beast::flat_buffer message;
                socket.read(message, error);
                if (error) return;
                socket.text(true);
                socket.write(asio::buffer("echo " + beast::buffers_to_string(message.data())), error);
            }
            socket.close(websocket::close_code::normal, error);
            // Reads on until one fails, as a read after a finished close does; that failure ends
            // the thread.
            beast::flat_buffer rest;
            while (!error) socket.read(rest, error);
        });
    }
    // The thread uses the members, so it has to end before they are destroyed.
    ~EchoServer() { Finish(); }
    // Waits for the conversation to end, which needs a client to have connected. The join also
    // puts the thread's writes to the two strings before the caller's reads, and the joinable()
    // check lets the destructor call this again after a test has.
    void Finish() {
        if (thread_.joinable()) thread_.join();
    }
    [[nodiscard]] int port() const { return acceptor_.local_endpoint().port(); }

    std::string target;  // read after Finish
    std::string authorization;

private:
    asio::io_context io_;
    // Port 0 has the system pick a free one, which port() then reports. It is built from io_, so
    // it must be declared after it.
    tcp::acceptor acceptor_{io_, {asio::ip::make_address("127.0.0.1"), 0}};
    std::thread thread_;
};

// Frames until done() holds or five seconds of real time pass: the socket's answers come from
// the network, handed to the engine's main thread.
bool FramesUntil(testing_support::TestEngine& t, const std::function<bool()>& done) {
    // Real time from a clock that is never set back, since the engine's own time moves only with
    // the frames run here.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < until) {
        t.Frames(1);
        std::this_thread::yield();
    }
    // Asked once more, so an answer that came with the last frame counts even when the time is up.
    return done();
}

TEST(LiveSocket, CarriesTextBothWaysInOrderAndTellsTheCloseOnce) {
    testing_support::TestEngine t;
    EchoServer server;
    std::unique_ptr<platform::LiveSocket> socket = platform::MakeLiveSocket(t.engine);
    bool opened = false;
    std::vector<std::string> heard;
    std::vector<std::string> closed;
    // No connection exists yet, so the socket has to hold this text and send it once open; the
    // server's first echo shows that it did.
    socket->Send("one");  // before it is open
    socket->Open("ws://127.0.0.1:" + std::to_string(server.port()) + "/live?table=main&user_id=p1",
                 {{"Authorization", "Device abc"}},
                 {.opened = [&] { opened = true; },
                  .message = [&](std::string text) { heard.push_back(std::move(text)); },
                  .closed = [&](std::string why) { closed.push_back(std::move(why)); }});
    // The first echo proves the opening, the held message and the way back in one wait. "two" goes
    // out only after it, so the order of the echoes is fixed.
    ASSERT_TRUE(FramesUntil(t, [&] { return heard.size() == 1; }));
    EXPECT_TRUE(opened);
    socket->Send("two");
    // The server closes by itself after its second echo, so by now both echoes must have been
    // handed over.
    ASSERT_TRUE(FramesUntil(t, [&] { return !closed.empty(); }));
    EXPECT_EQ(heard, (std::vector<std::string>{"echo one", "echo two"}));
    // A few more frames give a second telling of the close the chance to show up.
    t.Frames(3);
    EXPECT_EQ(closed.size(), 1U);
    // Must come before the server's strings are read, as its thread writes them.
    server.Finish();
    EXPECT_EQ(server.target, "/live?table=main&user_id=p1");
    EXPECT_EQ(server.authorization, "Device abc");
}

TEST(LiveSocket, AnAddressWithNothingListeningIsToldAsClosed) {
    testing_support::TestEngine t;
    int port = 0;
    {
        asio::io_context io;
        // Binds a free port just to learn its number; the end of the block closes it again,
        // leaving an address where nothing listens.
        tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
        port = probe.local_endpoint().port();
    }
    std::unique_ptr<platform::LiveSocket> socket = platform::MakeLiveSocket(t.engine);
    std::vector<std::string> closed;
    // Only `closed` is set; `opened` and `message` stay empty, as neither is expected here.
    platform::LiveSocket::Handlers handlers;
    handlers.closed = [&](std::string why) { closed.push_back(std::move(why)); };
    socket->Open("ws://127.0.0.1:" + std::to_string(port) + "/live", {}, handlers);
    ASSERT_TRUE(FramesUntil(t, [&] { return !closed.empty(); }));
    EXPECT_NE(closed[0].find("cannot connect"), std::string::npos) << closed[0];
    std::vector<std::string> refused;
    std::unique_ptr<platform::LiveSocket> other = platform::MakeLiveSocket(t.engine);
    handlers.closed = [&](std::string why) { refused.push_back(std::move(why)); };
    // An address that is not a WebSocket one is told through `closed` too, not by a throw from
    // Open. The handler was changed to fill `refused`, so this answer is told apart from the first
    // socket's.
    other->Open("http://127.0.0.1/", {}, handlers);
    ASSERT_TRUE(FramesUntil(t, [&] { return !refused.empty(); }));
}

}  // namespace
