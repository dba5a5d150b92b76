#pragma once
// A loopback TCP relay between the client and the loopback server (serverPort()). A test cuts it to lose
// the connection, or pauses it to stall the network, without the shared server being touched; a
// benchmark delays it to put the server across a network, and counts the round trips it carries.

#include <chrono>
#include <memory>

namespace fbtest {

class TcpRelay {
public:
    // `targetPort` 0: the loopback server of the tests (serverPort()).
    explicit TcpRelay(int targetPort = 0);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;
    int port() const;
    // Closes every relayed connection and stops accepting new ones.
    void cut();
    // Stops forwarding without closing anything, as a stalled network does: what either side
    // sends waits in the relay's sockets until resume().
    void pause();
    void resume();
    // From now on what the client sends still reaches the server, but the server's answer never
    // comes back: as it arrives, the relay cuts that connection (a link lost after the request
    // went out, e.g. a commit carried out whose answer is lost).
    void dropAnswers();
    // Holds what each side sends for `eachWay` before passing it on, as a network's latency does
    // (a round trip then costs twice that). Zero (the default) passes everything on at once.
    void setDelay(std::chrono::milliseconds eachWay);
    // Requests the client made and waited on: the times the client spoke after the server had
    // answered (or first), over every relayed connection. Packets the client sends together, or
    // one after the other without an answer between them, are one request: each costs one round
    // trip. Read after the client's call has returned, the count is settled.
    int requests() const;
    void resetRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace fbtest
