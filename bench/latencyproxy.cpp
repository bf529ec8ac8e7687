#include "bench/latencyproxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

// The proxy works on the sockets themselves, in a poll loop of its own, rather than through Qt's
// sockets and timers: Qt writes a chunk only on a later turn of its event loop and times it in whole
// milliseconds, and on a read of a million rows that added waits of 100-200 ms to single fetches,
// the proxy's and not the network's. Here a chunk leaves the moment it is due, to the microsecond.

namespace bench {

namespace {

qint64 nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void setNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
}

void setNoDelay(int fd) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Closed with a reset rather than in order: what was in flight is lost, as on a real cut.
void abortSocket(int fd) {
    const linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd);
}

// One direction of one connection: chunks wait here until their due time, then go out in order.
struct Lane {
    struct Chunk {
        qint64 due;
        std::vector<char> data;
        size_t sent = 0;
    };
    std::deque<Chunk> queue;
    bool ended = false; // the sending side closed: nothing more will come
};

// A client connection and its connection to the server.
struct Pipe {
    int client = -1;
    int server = -1;
    Lane up;                  // client -> server
    Lane down;                // server -> client
    bool requestOpen = false; // the client spoke since the server last answered
    bool dead = false;
};

} // namespace

struct LatencyProxy::State {
    std::atomic<int> roundTripMs{0};
    std::atomic<qint64> roundTrips{0};
    std::atomic<qint64> connections{0};
    std::atomic<bool> linkDown{false};
    std::atomic<bool> quit{false};
    std::atomic<int> cutRequests{0}; // cuts asked for by setLinkDown(true)
    std::atomic<int> cutsDone{0};    // ... and carried out
    std::thread thread;
    int listener = -1;
    int wake[2] = {-1, -1}; // a write to wake[1] ends the loop's wait
    QString host;
    quint16 targetPort = 0;
    quint16 port = 0;
    std::vector<std::unique_ptr<Pipe>> pipes;

    void poke() {
        const char c = 0;
        [[maybe_unused]] const ssize_t n = write(wake[1], &c, 1);
    }
    void loop();
    void accept();
    void read(Pipe& p, bool fromClient);
    void send(Pipe& p, bool toServer, qint64 now);
    static bool stuck(const Lane& lane, qint64 now);
    qint64 nextDue(qint64 now) const;
    void cutAll();
};

void LatencyProxy::State::accept() {
    for (;;) {
        const int c = ::accept(listener, nullptr, nullptr);
        if (c < 0) return;
        if (linkDown) {
            abortSocket(c);
            continue;
        }
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(targetPort);
        inet_pton(AF_INET, host.toLatin1().constData(), &to.sin_addr);
        // The server is on this machine: the connect is answered at once.
        if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            if (s >= 0) close(s);
            abortSocket(c);
            continue;
        }
        for (int fd : {c, s}) {
            setNonBlocking(fd);
            setNoDelay(fd);
        }
        auto p = std::make_unique<Pipe>();
        p->client = c;
        p->server = s;
        pipes.push_back(std::move(p));
        ++connections;
    }
}

void LatencyProxy::State::read(Pipe& p, bool fromClient) {
    const int fd = fromClient ? p.client : p.server;
    Lane& lane = fromClient ? p.up : p.down;
    std::vector<char> data;
    bool ended = false;
    for (;;) {
        const size_t at = data.size();
        data.resize(at + 65536);
        const ssize_t n = ::recv(fd, data.data() + at, 65536, 0);
        if (n > 0) {
            data.resize(at + size_t(n));
            continue;
        }
        data.resize(at);
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) ended = true;
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    if (!data.empty()) {
        if (fromClient) {
            p.requestOpen = true;
        } else if (p.requestOpen) {
            p.requestOpen = false;
            ++roundTrips;
        }
        const qint64 half = qint64(roundTripMs.load()) * 1000000 / 2;
        lane.queue.push_back({nowNs() + half, std::move(data), 0});
    }
    if (ended) lane.ended = true;
}

void LatencyProxy::State::send(Pipe& p, bool toServer, qint64 now) {
    const int fd = toServer ? p.server : p.client;
    Lane& lane = toServer ? p.up : p.down;
    while (!lane.queue.empty() && lane.queue.front().due <= now) {
        Lane::Chunk& c = lane.queue.front();
        const ssize_t n = ::send(fd, c.data.data() + c.sent, c.data.size() - c.sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            p.dead = true;
            return;
        }
        c.sent += size_t(n);
        if (c.sent < c.data.size()) return; // the rest when the socket can take it
        lane.queue.pop_front();
    }
    // The far end closed and everything it sent has been passed on: so is this connection.
    if (lane.ended && lane.queue.empty()) p.dead = true;
}

// A lane whose first chunk was due by `now` and is still there found its socket full: it waits for
// room (POLLOUT), not for a time already past, which would turn the loop into a spin for as long as
// the reader at the other end is slow (a desk the processor keeps waiting).
bool LatencyProxy::State::stuck(const Lane& lane, qint64 now) {
    return !lane.queue.empty() && (lane.queue.front().sent > 0 || lane.queue.front().due <= now);
}

qint64 LatencyProxy::State::nextDue(qint64 now) const {
    qint64 due = -1;
    for (const auto& p : pipes)
        for (const Lane* lane : {&p->up, &p->down})
            if (!lane->queue.empty() && !stuck(*lane, now) && (due < 0 || lane->queue.front().due < due))
                due = lane->queue.front().due;
    return due;
}

void LatencyProxy::State::cutAll() {
    for (auto& p : pipes) {
        abortSocket(p->client);
        abortSocket(p->server);
    }
    pipes.clear();
}

void LatencyProxy::State::loop() {
    // Wake-ups on time to the microsecond, not to the kernel's default slack of 50.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    std::vector<pollfd> fds;
    for (;;) {
        if (cutsDone.load() != cutRequests.load()) {
            const int asked = cutRequests.load();
            cutAll();
            cutsDone = asked;
        }
        if (quit) break;
        const qint64 now = nowNs();
        for (auto& p : pipes) {
            send(*p, true, now);
            send(*p, false, now);
        }
        for (size_t i = 0; i < pipes.size();) {
            if (pipes[i]->dead) {
                close(pipes[i]->client);
                close(pipes[i]->server);
                pipes.erase(pipes.begin() + qsizetype(i));
            } else {
                ++i;
            }
        }
        fds.clear();
        fds.push_back({wake[0], POLLIN, 0});
        fds.push_back({listener, POLLIN, 0});
        for (auto& p : pipes) {
            // A lane that could not write what was due waits for room; one that ended reads no more.
            const bool upStuck = stuck(p->up, now);
            const bool downStuck = stuck(p->down, now);
            const short c = short((p->up.ended ? 0 : POLLIN) | (downStuck ? POLLOUT : 0));
            const short s = short((p->down.ended ? 0 : POLLIN) | (upStuck ? POLLOUT : 0));
            // A socket nothing is asked of is left out (a negative fd), or its hang-up would wake
            // the loop again and again until the last chunk is due.
            fds.push_back({c ? p->client : -1, c, 0});
            fds.push_back({s ? p->server : -1, s, 0});
        }
        const qint64 due = nextDue(now);
        timespec wait{};
        timespec* timeout = nullptr;
        if (due >= 0) {
            const qint64 left = std::max<qint64>(0, due - nowNs());
            wait.tv_sec = time_t(left / 1000000000);
            wait.tv_nsec = long(left % 1000000000);
            timeout = &wait;
        }
        if (ppoll(fds.data(), fds.size(), timeout, nullptr) < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            char buffer[64];
            while (::read(wake[0], buffer, sizeof buffer) > 0) {
            }
        }
        if (fds[1].revents & POLLIN) accept();
        for (size_t i = 0; i < pipes.size() && 2 + 2 * i + 1 < fds.size(); ++i) {
            Pipe& p = *pipes[i];
            const short c = fds[2 + 2 * i].revents;
            const short s = fds[2 + 2 * i + 1].revents;
            if (c & (POLLIN | POLLHUP | POLLERR)) read(p, true);
            if (s & (POLLIN | POLLHUP | POLLERR)) read(p, false);
        }
    }
    cutAll();
}

LatencyProxy::LatencyProxy()
    : m_state(std::make_unique<State>()) {}

LatencyProxy::~LatencyProxy() {
    stop();
}

bool LatencyProxy::start(const QString& host, quint16 port, QString* error) {
    State* s = m_state.get();
    s->host = host;
    s->targetPort = port;
    s->quit = false;
    const auto fail = [&](const char* what) {
        if (error)
            *error =
                QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(errno)));
        for (int* fd : {&s->listener, &s->wake[0], &s->wake[1]})
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
        return false;
    };
    if (pipe(s->wake) != 0) return fail("pipe");
    setNonBlocking(s->wake[0]);
    setNonBlocking(s->wake[1]);
    s->listener = socket(AF_INET, SOCK_STREAM, 0);
    if (s->listener < 0) return fail("socket");
    const int one = 1;
    setsockopt(s->listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = 0;
    socklen_t length = sizeof at;
    if (bind(s->listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) return fail("bind");
    if (listen(s->listener, 128) != 0) return fail("listen");
    if (getsockname(s->listener, reinterpret_cast<sockaddr*>(&at), &length) != 0) return fail("getsockname");
    s->port = ntohs(at.sin_port);
    setNonBlocking(s->listener);
    s->thread = std::thread([s] { s->loop(); });
    return true;
}

void LatencyProxy::stop() {
    State* s = m_state.get();
    if (!s->thread.joinable()) return;
    s->quit = true;
    s->poke();
    s->thread.join();
    for (int* fd : {&s->listener, &s->wake[0], &s->wake[1]}) {
        close(*fd);
        *fd = -1;
    }
}

void LatencyProxy::setLinkDown(bool down) {
    State* s = m_state.get();
    s->linkDown = down;
    if (!down || !s->thread.joinable()) return;
    // Every open connection is broken off before this returns.
    const int request = ++s->cutRequests;
    s->poke();
    while (s->cutsDone.load() < request)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

quint16 LatencyProxy::port() const {
    return m_state->port;
}

QString LatencyProxy::address() const {
    return QStringLiteral("127.0.0.1/%1").arg(m_state->port);
}

void LatencyProxy::setRoundTrip(int milliseconds) {
    m_state->roundTripMs = milliseconds;
}

int LatencyProxy::roundTrip() const {
    return m_state->roundTripMs;
}

qint64 LatencyProxy::roundTrips() const {
    return m_state->roundTrips;
}

qint64 LatencyProxy::connections() const {
    return m_state->connections;
}

void LatencyProxy::resetCounts() {
    m_state->roundTrips = 0;
    m_state->connections = 0;
}

} // namespace bench
