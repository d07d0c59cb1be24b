// The transport under the protocol connection: Chrome's own pipe transport
// (--remote-debugging-pipe). Two anonymous pipes, one each way; every message is one JSON
// text followed by a NUL byte. Chrome reads commands from its descriptor 3 and writes
// answers and events to its descriptor 4 (POSIX); on Windows it takes the two inherited
// pipe handles named by --remote-debugging-io-pipes=<read>,<write>.
//
// Why a pipe and not the DevTools port: no port is opened and no HTTP or WebSocket endpoint
// exists, so no other program on the machine can connect to the browser, and there is
// nothing to discover (no DevToolsActivePort file to poll). It works the same way on
// Windows, needs no WebSocket library, and the browser's end is seen at once: when Chrome
// exits its end of the pipe closes, and when the driver closes its end Chrome quits.
//
// Life: create() makes the pipes, with the child's ends given to nobody but the Chrome
// child; the launcher adds arguments() and hands the child's ends over (POSIX:
// install_in_child() in the pre-exec child; Windows: attach_to() on the CreateProcess
// arguments, an explicit handle list so that no other handle is inherited), then
// child_started() closes the child's ends here and start_reading() begins. Reading: POSIX
// a QSocketNotifier on the non-blocking read end; Windows a reader thread (anonymous pipes
// have no readiness notification) that hands each chunk over to the thread that owns this
// object. Messages and the end are delivered on that thread, from its event loop. Writing:
// whole messages in the order sent; POSIX through a buffer that the pipe drains as it takes
// it (a browser slow to read never blocks the driver), Windows by a blocking write (Chrome
// reads its pipe on a thread of its own). Internal to the driver.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string_view>

class QSocketNotifier;

namespace browser {

class CdpPipe {
public:
    using MessageHandler = std::function<void(const QByteArray& message)>;

    // `max_message_bytes`: a message that grows past this without its NUL ends the
    // connection (a broken peer would otherwise fill the memory).
    explicit CdpPipe(qsizetype max_message_bytes);
    CdpPipe(const CdpPipe&) = delete;
    CdpPipe& operator=(const CdpPipe&) = delete;
    ~CdpPipe();

    void on_message(MessageHandler handler) { message_handler_ = std::move(handler); }
    // Runs once when the connection ends by itself (end of file or an error on either
    // pipe, the browser's exit); close() does not run it.
    void on_end(std::function<void()> handler) { end_handler_ = std::move(handler); }

    // Makes both pipes; false with a reason when the system refuses.
    bool create(QString* reason);
    // Chrome's arguments for this transport.
    QStringList arguments() const;
#ifdef Q_OS_WIN
    // Lets exactly the child's two ends (and the standard handles QProcess set) be
    // inherited by the process about to be created. The attribute list lives in this
    // object until child_started().
    void attach_to(QProcess::CreateProcessArguments* args);
#else
    int child_read_fd() const {
        return child_read_;
    }
    int child_write_fd() const {
        return child_write_;
    }
    // In the forked child before exec (async-signal-safe): puts the two ends on
    // descriptors 3 and 4, which exec keeps.
    static void install_in_child(int read_fd, int write_fd) noexcept;
#endif
    // Closes the child's ends in this process (after the start, whether it worked or not).
    void child_started();
    // Starts delivering messages.
    void start_reading();
    bool is_open() const {
        return open_;
    }

    // One message (the NUL is added). False when the connection has ended.
    bool write_message(std::string_view json);
    // The browser process has exited: whatever it wrote before is delivered, then the end.
    void peer_exited();
    // Ends the connection from this side: both pipes closed, nothing more delivered.
    void close();

private:
    void on_bytes(const char* data, qsizetype size);
    void dispatch();
    void end();
    void end_later();
    void close_handles();
#ifndef Q_OS_WIN
    bool read_available();  // false at end of file or on an error
    void flush();
#endif

    const qsizetype max_message_bytes_;
    MessageHandler message_handler_;
    std::function<void()> end_handler_;
    bool open_ = false;
    bool ended_ = false;
    QByteArray in_;
    qsizetype in_head_ = 0;  // start of the first message not yet delivered
    qsizetype in_scan_ = 0;  // where the search for the next NUL goes on
    QObject context_;        // receives what other threads and later turns hand over
#ifdef Q_OS_WIN
    struct Win;
    std::unique_ptr<Win> win_;
#else
    int read_ = -1, write_ = -1;              // this side's ends
    int child_read_ = -1, child_write_ = -1;  // Chrome's ends until child_started()
    std::unique_ptr<QSocketNotifier> read_notifier_, write_notifier_;
    QByteArray out_;
    qsizetype out_head_ = 0;
#endif
};

}  // namespace browser
