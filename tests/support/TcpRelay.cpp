/*
 * Relays bytes between loopback clients and a target port on a single background thread, so that a
 * connection can be delayed, stalled or lost on demand. The thread polls the listening socket,
 * both sockets of each pair and a wake-up pipe; what it reads is queued with a due time and
 * written to the other side once that time has come. Callers steer it through atomic flags, each
 * followed by a byte in the pipe so that a sleeping poll notices the change. Cutting ends the
 * thread for good, and the destructor does it too.
 */
#include "support/TcpRelay.h"

#include "support/FirebirdFixture.h"


#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fbtest {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes read from one side, due to be written to the other.
struct Chunk {
    Clock::time_point due;
    std::vector<char> bytes;
};

// One relayed connection: the accepted socket and the one opened to the target. It has no
// destructor that closes them, so closePair() must run before a pair is erased.
struct Pair {
    int client = -1, server = -1;
    std::deque<Chunk> toServer, toClient;
    bool clientSpokeLast = false;
};

void noDelay(int fd)
{
    // The relay's own sockets must add no wait of their own (Nagle with delayed ACKs: 40 ms).
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool writeAll(int fd, const std::vector<char>& bytes)
{
    // A write may take only part of the bytes, so it goes on from `done` until the whole chunk is
    // out.
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
        if (w <= 0)
            return false;
        done += size_t(w);
    }
    return true;
}

}  // namespace

struct TcpRelay::Impl {
    int listenFd = -1;
    int wake[2] = {-1, -1};
    int port = 0;
    int target = 0;
    std::thread thread;
    std::atomic<bool> cut{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> dropAnswers{false};
    std::atomic<int> delayMs{0};
    std::atomic<int> requests{0};
    // Touched by the relay thread alone, so it needs no lock; what other threads change while it
    // runs is atomic.
    std::vector<Pair> pairs;

    static void closePair(Pair& p)
    {
        shutdown(p.client, SHUT_RDWR);
        shutdown(p.server, SHUT_RDWR);
        close(p.client);
        close(p.server);
    }

    // Writes what is due; false when a side has gone.
    static bool flushDue(Pair& p, Clock::time_point now, bool all)
    {
        for (auto [queue, fd] : {std::pair{&p.toServer, p.server}, std::pair{&p.toClient, p.client}}) {
            // Only the front is tested, which keeps the bytes in order when the delay shrinks: a
            // chunk due at 50 ms holds back a later one due at 10 ms.
            while (!queue->empty() && (all || queue->front().due <= now)) {
                if (!writeAll(fd, queue->front().bytes))
                    return false;
                queue->pop_front();
            }
        }
        return true;
    }

    void loop()
    {
        std::vector<char> buf(65536);
        for (;;) {
            std::vector<pollfd> fds;
            fds.push_back({wake[0], POLLIN, 0});
            // Paused: only a wake-up is watched, so nothing is read, written or accepted.
            const bool holding = paused;
            // poll() ignores a negative descriptor, so a paused relay keeps every entry at its
            // usual index.
            fds.push_back({holding ? -1 : listenFd, POLLIN, 0});
            int timeout = -1;
            const auto now = Clock::now();
            for (auto& p : pairs) {
                fds.push_back({holding ? -1 : p.client, POLLIN, 0});
                fds.push_back({holding ? -1 : p.server, POLLIN, 0});
                for (const auto* queue : {&p.toServer, &p.toClient}) {
                    if (holding || queue->empty())
                        continue;
                    // Rounded up: with 0.3 ms left, rounding down would give a timeout of 0 and
                    // poll() would spin until the chunk is due.
                    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(queue->front().due - now).count();
                    timeout = timeout < 0 ? int(std::max<long>(wait, 0)) : std::min(timeout, int(std::max<long>(wait, 0)));
                }
            }
            if (poll(fds.data(), fds.size(), timeout) < 0)
                continue;
            if (fds[0].revents & POLLIN) {
                char c;
                (void)!read(wake[0], &c, 1);
            }
            // Tested before `holding`, so a paused relay can be cut too. Chunks still queued are
            // dropped.
            if (cut) {
                for (auto& p : pairs)
                    closePair(p);
                pairs.clear();
                return;
            }
            if (holding)
                continue;
            if (fds[1].revents & POLLIN) {
                const int client = accept(listenFd, nullptr, nullptr);
                if (client >= 0) {
                    const int server = socket(AF_INET, SOCK_STREAM, 0);
                    sockaddr_in a{};
                    a.sin_family = AF_INET;
                    a.sin_port = htons(uint16_t(target));
                    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    if (connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                        noDelay(client);
                        noDelay(server);
                        pairs.push_back({client, server, {}, {}, false});
                    } else {
                        close(server);
                        close(client);
                    }
                }
                // `fds` was built before this pair was added and has no entries for it, so the
                // reads below must wait for the next round. Data already waiting on other sockets
                // is reported again then.
                continue;
            }
            const auto delay = std::chrono::milliseconds(delayMs.load());
            std::vector<size_t> gone;
            for (size_t k = 0; k < pairs.size(); ++k) {
                Pair& p = pairs[k];
                for (const bool fromClient : {true, false}) {
                    // Entries 0 and 1 are the pipe and the listener, so pair 1 has its client at 4
                    // and its server at 5. Pairs must not be erased inside this loop, or the
                    // indexes would no longer match; they are gathered in `gone`.
                    const pollfd& f = fds[2 + 2 * k + (fromClient ? 0 : 1)];
                    if (!(f.revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    const ssize_t n = read(f.fd, buf.data(), buf.size());
                    // The bytes just read are not queued, so with dropAnswers set this answer is
                    // lost, while chunks queued earlier are still sent.
                    if (n <= 0 || (!fromClient && dropAnswers)) {
                        // One side has gone: the other still gets what was on its way, then the end.
                        flushDue(p, Clock::now(), true);
                        gone.push_back(k);
                        break;
                    }
                    // Counts changes of direction, not reads: client, client, server, client makes
                    // 2 requests.
                    if (fromClient && !p.clientSpokeLast)
                        ++requests;
                    p.clientSpokeLast = fromClient;
                    (fromClient ? p.toServer : p.toClient).push_back({Clock::now() + delay, {buf.begin(), buf.begin() + n}});
                }
            }
            const auto after = Clock::now();
            for (size_t k = 0; k < pairs.size(); ++k)
                if (std::find(gone.begin(), gone.end(), k) == gone.end() && !flushDue(pairs[k], after, false))
                    gone.push_back(k);
            std::sort(gone.begin(), gone.end());
            gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
            // Erased from the highest index down, since an erase shifts the pairs behind it: for 0
            // and 2, removing 0 first would leave 2 pointing at the wrong pair.
            for (auto k = gone.rbegin(); k != gone.rend(); ++k) {
                closePair(pairs[*k]);
                pairs.erase(pairs.begin() + long(*k));
            }
        }
    }

    void poke()
    {
        const char c = 1;
        (void)!write(wake[1], &c, 1);
    }
};

TcpRelay::TcpRelay(int targetPort)
    : d(std::make_unique<Impl>())
{
    d->target = targetPort != 0 ? targetPort : serverPort();
    d->listenFd = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(d->listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname() then reads back.
    a.sin_port = 0;
    if (bind(d->listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(d->listenFd, 8) != 0)
        throw std::runtime_error("test fixture: relay cannot listen");
    socklen_t len = sizeof a;
    getsockname(d->listenFd, reinterpret_cast<sockaddr*>(&a), &len);
    d->port = ntohs(a.sin_port);
    if (pipe(d->wake) != 0)
        throw std::runtime_error("test fixture: relay cannot make a pipe");
    // Started last, because the loop reads the sockets, the pipe and the target without a lock.
    d->thread = std::thread([this] { d->loop(); });
}

TcpRelay::~TcpRelay()
{
    cut();
    close(d->wake[0]);
    close(d->wake[1]);
}

int TcpRelay::port() const
{
    return d->port;
}

void TcpRelay::pause()
{
    // The flag is set before the poke: the other way round, the loop could use up the byte, still
    // see the old value and go back to sleep.
    d->paused = true;
    d->poke();
}

void TcpRelay::resume()
{
    d->paused = false;
    d->poke();
}

void TcpRelay::dropAnswers()
{
    d->dropAnswers = true;
    d->poke();
}

void TcpRelay::setDelay(std::chrono::milliseconds eachWay)
{
    // Applies to what is read from now on; chunks already queued keep their due time.
    d->delayMs = int(eachWay.count());
    d->poke();
}

int TcpRelay::requests() const
{
    return d->requests.load();
}

void TcpRelay::resetRequests()
{
    d->requests = 0;
}

void TcpRelay::cut()
{
    // A second call, such as the destructor's after a test's own cut, finds the thread joined and
    // does nothing.
    if (!d->thread.joinable())
        return;
    d->cut = true;
    d->poke();
    d->thread.join();
    // Closed only after the join, as the loop polls and accepts on this socket until it ends.
    close(d->listenFd);
    d->listenFd = -1;
}

}  // namespace fbtest
