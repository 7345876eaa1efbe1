/*
 * Exercises an HTTP server over real loopback connections, from parsing limits and timeouts to
 * shutdown. Each test builds an EchoServer, which starts a server and learns its port, then talks
 * to it through RawConnection in raw bytes, so that half requests, pipelined ones and malformed
 * ones can be sent. Handlers run on the server's threads while the test runs on another, so tests
 * that need a fixed order pass it through promises and futures. Where a timeout is under test, the
 * others that could end the connection first are set far longer or left at their defaults.
 */
#include "server/HttpServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "ServerTestSupport.h"

namespace {

using namespace std::chrono_literals;
using server_test::Answered;
using server_test::BodyOf;
using server_test::RawConnection;
using server_test::RawPost;
using Clock = std::chrono::steady_clock;

// The bound on every wait here; the timeouts under test are far shorter.
constexpr auto kPatience = 5s;

// An HTTP server that answers with what it was asked.
class EchoServer {
public:
    // The third argument to the server words its own refusals, giving bodies such as "refused 413:
    // ..." that tests can tell from a handler's. The port is known only once Start() returns. A
    // handler that captures a test's locals by reference needs them declared before the
    // EchoServer, so that they outlive it.
    explicit EchoServer(server::HttpOptions options = {}, server::HttpHandler handler = Echo)
        : http(std::move(options), std::move(handler),
               [](int status, const std::string& message) { return "refused " + std::to_string(status) + ": " + message; }) {
        port = http.Start();
    }

    // With no Authorization header the brackets stay empty: a POST of "one" to / gives "POST / []
    // one". Handlers that treat only some requests specially fall back on this for the rest.
    static server::HttpReply Echo(const server::HttpRequest& request) {
        return {200, request.method + " " + request.target + " [" + request.authorization + "] " + request.body,
                "text/plain"};
    }

    server::HttpServer http;
    int port = 0;
};

TEST(HttpServer, HandsTheHandlerMethodTargetBodyAndAuthorizationAndKeepsTheConnection) {
    // Zero handler threads means no pool, so the handler runs on the I/O thread; the same checks
    // must hold both ways.
    for (const std::size_t handlerThreads : {std::size_t{4}, std::size_t{0}}) {
        server::HttpOptions options;
        options.handlerThreads = handlerThreads;
        EchoServer echo(options);
        RawConnection raw(echo.port);
        const std::string first = Answered(raw, RawPost("one", "Authorization: Bearer abc\r\n"));
        EXPECT_EQ(first.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << first;
        EXPECT_EQ(BodyOf(first), "POST / [Bearer abc] one") << handlerThreads;
        // Two requests in one write come back in order on the same connection.
        const std::string pipelined = "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n" + RawPost("three");
        std::string both = Answered(raw, pipelined);
        // In case Answered() returns with the first answer alone, a further short read picks up
        // the second.
        both += raw.Read(200ms);
        EXPECT_NE(both.find("GET /metrics [] "), std::string::npos) << both;
        EXPECT_LT(both.find("GET /metrics"), both.find("POST / [] three")) << both;
    }
}

TEST(HttpServer, SendsAnAnswerTheSocketCannotTakeAtOnceWholeAndKeepsTheConnection) {
    for (const std::size_t handlerThreads : {std::size_t{4}, std::size_t{0}}) {
        server::HttpOptions options;
        options.handlerThreads = handlerThreads;
        // Far more than a loopback socket's buffers hold, so most of it waits for the reader.
        const std::string large(16 * 1024 * 1024, 'z');
        EchoServer echo(options, [&](const server::HttpRequest& request) {
            return server::HttpReply{200, request.body == "large" ? large : "small", "text/plain"};
        });
        RawConnection raw(echo.port);
        EXPECT_TRUE(BodyOf(Answered(raw, RawPost("large"))) == large) << handlerThreads;
        EXPECT_EQ(BodyOf(Answered(raw, RawPost("next"))), "small") << handlerThreads;
    }
}

TEST(HttpServer, AHandlerThatWaitsOnAnIoThreadHoldsUpNoConnectionOfAnother) {
    server::HttpOptions options;
    options.handlerThreads = 0;
    options.ioThreads = 2;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    EchoServer echo(options, [&](const server::HttpRequest& request) {
        if (request.body == "wait") released.wait();
        return EchoServer::Echo(request);
    });
    // Connections are dealt to the I/O threads in turn: these two are on different ones.
    RawConnection waiting(echo.port);
    RawConnection other(echo.port);
    waiting.Send(RawPost("wait"));
    // With both connections on one thread, the blocked handler would hold this answer back too.
    // EXPECT rather than ASSERT lets a failure go on to release.set_value(), without which the
    // handler would wait on.
    EXPECT_EQ(BodyOf(Answered(other, RawPost("meanwhile"))), "POST / [] meanwhile");
    release.set_value();
    EXPECT_EQ(BodyOf(Answered(waiting, "")), "POST / [] wait");
}

// A pending answer frees its loop: with one I/O thread, another connection is answered while
// it waits, and it goes out once its work says it is ready, whichever thread says so. It waits
// where its handler ran, on the pool's thread when there is a pool.
TEST(HttpServer, APendingAnswerGoesOnceReadyWhileItsLoopAnswersOthers) {
    for (const std::size_t handlerThreads : {std::size_t{0}, std::size_t{4}}) {
        server::HttpOptions options;
        options.handlerThreads = handlerThreads;
        options.ioThreads = 1;
        // Carries the ready callback from the server's thread to the test. The thread ids are
        // written before set_value(), and the test reads them after get(), so they need no lock. A
        // promise can be set once, so only one "later" request may be sent to each server.
        std::promise<std::function<void()>> parked;
        std::thread::id handledOn, waitedOn;
        EchoServer echo(options, [&](const server::HttpRequest& request) {
            if (request.body != "later") return EchoServer::Echo(request);
            handledOn = std::this_thread::get_id();
            server::HttpReply reply;
            // The first function is given the callback that says the work is done, and here only
            // stores it; the second makes the reply that is sent after that callback has run.
            reply.pending = std::make_shared<server::Pending<server::HttpReply>>(server::Pending<server::HttpReply>{
                [&](std::function<void()> ready) {
                    waitedOn = std::this_thread::get_id();
                    parked.set_value(std::move(ready));
                },
                [] { return server::HttpReply{200, "finished", "text/plain"}; }});
            return reply;
        });
        RawConnection waiting(echo.port);
        RawConnection other(echo.port);
        waiting.Send(RawPost("later"));
        // Blocks until the server has started the wait, so the request below surely meets a
        // pending answer on the other connection.
        std::function<void()> ready = parked.get_future().get();
        EXPECT_EQ(waitedOn, handledOn) << handlerThreads;
        EXPECT_EQ(BodyOf(Answered(other, RawPost("meanwhile"))), "POST / [] meanwhile") << handlerThreads;
        std::thread elsewhere(ready);
        elsewhere.join();
        EXPECT_EQ(BodyOf(Answered(waiting, "")), "finished") << handlerThreads;
        EXPECT_EQ(BodyOf(Answered(waiting, RawPost("again"))), "POST / [] again") << handlerThreads;
    }
}

TEST(HttpServer, AsksForTheBodyOfARequestThatExpectsToContinue) {
    EchoServer echo;
    RawConnection raw(echo.port);
    // Only the header goes out, with a body of 4 bytes promised. The client holds it back until
    // the interim answer comes, and the handler must not run before then.
    raw.Send("POST / HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
    EXPECT_EQ(raw.Read(300ms), "HTTP/1.1 100 Continue\r\n\r\n");
    const std::string answer = Answered(raw, "body");
    EXPECT_EQ(BodyOf(answer), "POST / [] body") << answer;
}

TEST(HttpServer, AnswersWhatTheHandlerNeverSawWithTheOwnersErrorDocument) {
    server::HttpOptions options;
    options.maxBodyBytes = 1'000;
    options.maxHeaderBytes = 2'000;
    EchoServer echo(options);
    std::string chunked = "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Each chunk is 0x190 = 400 bytes, under the limit of 1,000 by itself; two make 800 and the
    // third 1,200. No closing chunk of size zero is sent, so the refusal has to come from the
    // running total.
    for (int i = 0; i < 3; ++i) chunked += "190\r\n" + std::string(400, 'x') + "\r\n";
    struct Case {
        const char* name;
        std::string request;
        const char* answer;
    } cases[] = {
        {"body over the limit", RawPost(std::string(1'001, 'x')), "HTTP/1.1 413 "},
        {"chunks adding up over the limit", chunked, "HTTP/1.1 413 "},
        {"header over the limit", "POST / HTTP/1.1\r\nX-Pad: " + std::string(3'000, 'x') + "\r\n\r\n", "HTTP/1.1 431 "},
        {"not HTTP", "HELLO THERE\r\n\r\n", "HTTP/1.1 400 "},
        {"bad length", "POST / HTTP/1.1\r\nContent-Length: lots\r\n\r\n", "HTTP/1.1 400 "},
        // A body in a coding the server does not read must not be taken for the next request.
        {"unknown transfer coding", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: xchunked\r\n\r\n" + RawPost("next"),
         "HTTP/1.1 400 "},
        {"chunked then another coding", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, gzip\r\n\r\n4\r\nbody\r\n0\r\n\r\n",
         "HTTP/1.1 400 "},
        {"a coding before chunked", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n4\r\nbody\r\n0\r\n\r\n",
         "HTTP/1.1 400 "},
    };
    for (const Case& c : cases) {
        RawConnection raw(echo.port);
        raw.Send(c.request);
        bool closed = false;
        const std::string answer = raw.Read(kPatience, &closed);
        EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << c.name << ": " << answer;
        // c.answer + 9 skips "HTTP/1.1 ", so for 413 the body must start with "refused 413: ",
        // which is the wording of the error function given to the server.
        EXPECT_EQ(BodyOf(answer).rfind("refused " + std::string(c.answer + 9, 3) + ": ", 0), 0u) << c.name << ": " << answer;
        EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.name;
        EXPECT_TRUE(closed) << c.name;
    }
}

// A request trickling in faster than the idle timeout still has to be complete by its deadline.
TEST(HttpServer, ARequestMustBeCompleteByItsDeadlineHoweverItTrickles) {
    server::HttpOptions options;
    options.requestTimeout = 300ms;
    // Longer than the whole loop may take, so the idle timeout cannot be what closes the
    // connection.
    options.idleTimeout = 10s;
    EchoServer echo(options);
    RawConnection raw(echo.port);
    const std::string request = RawPost(std::string(200, 'x'));
    const auto start = Clock::now();
    bool closed = false;
    // At one byte each 40 ms, more than 200 bytes would take over 8 s, so the request cannot be
    // complete at 300 ms. The read both sets the pace and notices the close, which must come
    // without any answer.
    for (std::size_t sent = 0; sent < request.size() && !closed && Clock::now() - start < kPatience; ++sent) {
        raw.Send(request.substr(sent, 1));
        const std::string answer = raw.Read(40ms, &closed);
        ASSERT_EQ(answer, "") << "answered before the request was complete";
    }
    EXPECT_TRUE(closed);
    EXPECT_GE(Clock::now() - start, options.requestTimeout);
}

// The game's page is megabytes: a slow link takes it longer than a request may take to
// arrive, and is given the time while it keeps reading.
TEST(HttpServer, ALargeAnswerHasTimeToReachASlowReader) {
    server::HttpOptions options;
    options.requestTimeout = 200ms;
    const std::string large(24 << 20, 'w');
    EchoServer echo(options, [&](const server::HttpRequest&) { return server::HttpReply{200, large, "application/wasm"}; });
    RawConnection raw(echo.port);
    raw.Send("GET /sicbo.wasm HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    // The reader is away past the deadline, with far more sent than the socket buffers hold.
    std::this_thread::sleep_for(3 * options.requestTimeout);
    bool closed = false;
    std::string answer;
    const auto end = Clock::now() + kPatience;
    while (!closed && Clock::now() < end) answer += raw.Read(100ms, &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(BodyOf(answer).size(), large.size());
}

// However large the answer, one that its reader stops taking is let go on a fixed deadline.
TEST(HttpServer, LetsAReaderThatStopsTakingItsAnswerGoOnTheAnswerTimeout) {
    server_test::TempDir dir;
    const std::string path = dir.File("large");
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // whole before a handler opens it.
    std::ofstream(path, std::ios::binary) << std::string(24 << 20, 'f');
    for (const bool fromFile : {false, true}) {
        server::HttpOptions options;
        options.answerTimeout = 300ms;
        EchoServer echo(options, [&](const server::HttpRequest&) {
            server::HttpReply reply{200, "", "application/wasm"};
            if (fromFile) {
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                reply.file = std::make_shared<server::FileBody>(fd, 24 << 20);
            } else {
                reply.body.assign(24 << 20, 'm');
            }
            return reply;
        });
        RawConnection raw(echo.port);
        const auto start = Clock::now();
        // The first loop below waits for the server to count the connection; without it, a count
        // of 0 from before it was accepted would pass for one that has been let go.
        raw.Send("GET /sicbo.wasm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // Away, and never back: the socket buffers hold a few megabytes of it at most.
        while (echo.http.openConnections() == 0 && Clock::now() - start < kPatience) std::this_thread::yield();
        while (echo.http.openConnections() > 0 && Clock::now() - start < kPatience) std::this_thread::yield();
        EXPECT_EQ(echo.http.openConnections(), 0u) << fromFile;
        EXPECT_GE(Clock::now() - start, options.answerTimeout) << fromFile;
    }
}

TEST(HttpServer, ClosesAConnectionIdleForTheIdleTimeout) {
    server::HttpOptions options;
    options.requestTimeout = 10s;
    options.idleTimeout = 200ms;
    EchoServer echo(options);
    for (const bool answeredFirst : {false, true}) {
        RawConnection raw(echo.port);
        const auto start = Clock::now();
        if (answeredFirst) {
            ASSERT_EQ(BodyOf(Answered(raw, RawPost("x"))), "POST / [] x");
        }
        EXPECT_TRUE(raw.ClosedWithin(kPatience)) << answeredFirst;
        EXPECT_GE(Clock::now() - start, options.idleTimeout) << answeredFirst;
    }
}

TEST(HttpServer, TakesNoConnectionOverTheCap) {
    server::HttpOptions options;
    options.maxConnections = 3;
    EchoServer echo(options);
    std::vector<std::unique_ptr<RawConnection>> held;
    // Each connection is answered before the next is opened, so the server surely holds all three
    // when the fourth comes.
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawConnection>(echo.port));
        ASSERT_EQ(BodyOf(Answered(*held.back(), RawPost("held"))), "POST / [] held");
    }
    RawConnection over(echo.port);
    over.Send(RawPost("over"));
    bool closed = false;
    // Connecting can succeed even over the cap, since the system completes it before the server
    // accepts; what counts is that the connection is closed with no answer.
    EXPECT_EQ(over.Read(kPatience, &closed), "");
    EXPECT_TRUE(closed);

    // The server learns of the closed connection in its own time. Without the wait below, the next
    // one could still count as the fourth and be turned away.
    held.pop_back();
    const auto end = Clock::now() + kPatience;
    while (echo.http.openConnections() >= 3 && Clock::now() < end) std::this_thread::yield();
    RawConnection next(echo.port);
    EXPECT_EQ(BodyOf(Answered(next, RawPost("next"))), "POST / [] next");
}

TEST(HttpServer, StopFinishesTheAnswerInFlightAndClosesTheRest) {
    // entered tells the test that the handler is running, and release lets it finish. entered can
    // be set only once, so only one complete request may reach this handler.
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    EchoServer echo({}, [&](const server::HttpRequest& request) {
        entered.set_value();
        released.wait();
        return EchoServer::Echo(request);
    });
    RawConnection idle(echo.port);
    RawConnection partial(echo.port);
    partial.Send("POST / HTTP/1.1\r\nContent-Le");
    RawConnection busy(echo.port);
    busy.Send(RawPost("in flight"));
    entered.get_future().wait();

    // Stop() gets its own thread so that this one can watch the other connections close and then
    // release the handler.
    std::thread stopping([&] { echo.http.Stop(); });
    EXPECT_TRUE(idle.ClosedWithin(kPatience));
    EXPECT_TRUE(partial.ClosedWithin(kPatience));
    release.set_value();
    bool closed = false;
    const std::string answer = busy.Read(kPatience, &closed);
    stopping.join();
    EXPECT_EQ(BodyOf(answer), "POST / [] in flight") << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
    EXPECT_TRUE(closed);
    RawConnection late(echo.port);
    EXPECT_FALSE(late.connected());
}

}  // namespace
