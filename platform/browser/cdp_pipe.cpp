// Chrome's pipe transport; see cdp_pipe.h.
#include "platform/browser/cdp_pipe.h"

#include <QMetaObject>

#ifdef Q_OS_WIN
#include <windows.h>

#include <atomic>
#include <vector>
#else
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#endif

namespace browser {

namespace {

// Size of one read, not a limit on messages: longer ones are joined in in_.
constexpr qsizetype READ_CHUNK = 64 * 1024;

#ifndef Q_OS_WIN
// A descriptor of the child's moved to 10 or above, so that putting the two ends on 3 and
// 4 in the child can never overwrite one with the other.
int moved_high(int fd) {
    // The old descriptor is closed even when the copy fails; create() then sees -1. The copy is
    // close-on-exec, so other child processes do not inherit it.
    if (fd < 0) return fd;
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return high;
}

// Close-on-exec matters because a copy of an end leaked into another process would keep the pipe
// open after the browser has gone.
bool make_pipe(int fds[2]) {
#ifdef __linux__
    return ::pipe2(fds, O_CLOEXEC) == 0;
#else
    if (::pipe(fds) != 0) return false;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return true;
#endif
}

// Resetting to -1 makes a second call harmless, which the overlapping cleanup in child_started()
// and close_handles() relies on.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// write() whose EPIPE (the browser is gone) raises no SIGPIPE in this process: the signal
// is blocked for this thread during the call and a SIGPIPE it caused is taken back.
ssize_t write_without_sigpipe(int fd, const char* data, size_t size) {
    sigset_t pipe_set, old_set, pending;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
    sigemptyset(&pending);
    sigpending(&pending);
    // A SIGPIPE already pending before the write belongs to somebody else and must not be
    // swallowed below.
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    const ssize_t n = ::write(fd, data, size);
    const int saved = errno;
    if (n < 0 && saved == EPIPE && !was_pending) {
        // A zero time-out takes the signal if it is there and never blocks; only an interruption
        // repeats the call.
        const timespec zero{};
        while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    // The old mask returns only after the signal was taken, since unblocking earlier would deliver
    // it. errno is put back last because flush() decides by it.
    pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
    errno = saved;
    return n;
}
#endif

}  // namespace

#ifdef Q_OS_WIN
// The attribute list, the handle array and the startup record live here because process creation
// reads them after attach_to() has returned.
struct CdpPipe::Win {
    HANDLE read = nullptr, write = nullptr;              // this side's ends
    HANDLE child_read = nullptr, child_write = nullptr;  // Chrome's ends
    std::vector<char> attributes;                        // PROC_THREAD_ATTRIBUTE_LIST
    bool attributes_ready = false;
    // Room for the two pipe ends and the three standard handles.
    HANDLE inherit[5] = {};
    STARTUPINFOEXW startup{};
    HANDLE thread = nullptr;
    std::atomic<bool> stopping{false};

    static DWORD WINAPI reader_main(void* arg);
};

// This thread only reads. Bytes are handed over as queued calls on context_, so the input buffer
// and the message handler are used on that object's thread alone.
DWORD WINAPI CdpPipe::Win::reader_main(void* arg) {
    auto* self = static_cast<CdpPipe*>(arg);
    Win& w = *self->win_;
    std::vector<char> buf(static_cast<size_t>(READ_CHUNK));
    for (;;) {
        DWORD n = 0;
        const BOOL ok = ReadFile(w.read, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr);
        if (!ok || n == 0 || w.stopping.load()) break;
        // A copy of its own, since buf is overwritten by the next read while the queued call may
        // still be waiting.
        QByteArray chunk(buf.data(), static_cast<qsizetype>(n));
        QMetaObject::invokeMethod(
            &self->context_,
            [self, chunk] {
                self->on_bytes(chunk.constData(), chunk.size());
                self->dispatch();
            },
            Qt::QueuedConnection);
    }
    // Queued behind the chunks already posted, so the last messages are delivered before the end.
    // When this side is closing, nothing is reported.
    if (!w.stopping.load())
        QMetaObject::invokeMethod(
            &self->context_, [self] { self->end(); }, Qt::QueuedConnection);
    return 0;
}
#endif

CdpPipe::CdpPipe(qsizetype max_message_bytes) : max_message_bytes_(max_message_bytes) {
#ifdef Q_OS_WIN
    win_ = std::make_unique<Win>();
#endif
}

CdpPipe::~CdpPipe() {
    // close() only switches the notifiers off, so they are deleted afterwards. The end handler is
    // not called on this path.
    close();
#ifndef Q_OS_WIN
    read_notifier_.reset();
    write_notifier_.reset();
#endif
}

bool CdpPipe::create(QString* reason) {
#ifdef Q_OS_WIN
    Win& w = *win_;
    // Both pipes made not inheritable; then only the child's ends are made inheritable.
    if (!CreatePipe(&w.child_read, &w.write, nullptr, 0) ||
        !CreatePipe(&w.read, &w.child_write, nullptr, 0) ||
        !SetHandleInformation(w.child_read, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) ||
        !SetHandleInformation(w.child_write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        if (reason) *reason = QStringLiteral("CreatePipe failed (error %1)").arg(GetLastError());
        close_handles();
        return false;
    }
    return true;
#else
    // The -1 values let the cleanup skip a pipe that was never made.
    int to_chrome[2] = {-1, -1};
    int from_chrome[2] = {-1, -1};
    if (!make_pipe(to_chrome) || !make_pipe(from_chrome)) {
        if (reason) *reason = QString::fromLocal8Bit(std::strerror(errno));
        for (int& fd : to_chrome) close_fd(fd);
        for (int& fd : from_chrome) close_fd(fd);
        return false;
    }
    // Each pipe is split crosswise: Chrome reads where this side writes, and the other way round.
    child_read_ = moved_high(to_chrome[0]);
    child_write_ = moved_high(from_chrome[1]);
    // This side's ends become non-blocking: read_available() needs EAGAIN to know the pipe is
    // drained, and flush() to leave the rest to the write notifier.
    write_ = to_chrome[1];
    read_ = from_chrome[0];
    ::fcntl(read_, F_SETFL, ::fcntl(read_, F_GETFL) | O_NONBLOCK);
    ::fcntl(write_, F_SETFL, ::fcntl(write_, F_GETFL) | O_NONBLOCK);
    // Tested only after all four ends are stored, so close_handles() releases whichever exist.
    if (child_read_ < 0 || child_write_ < 0) {
        if (reason) *reason = QString::fromLocal8Bit(std::strerror(errno));
        close_handles();
        return false;
    }
    return true;
#endif
}

// Needs create() first on Windows, where handles 0x264 and 0x280 become "612,640". Elsewhere the
// bare switch is enough, since the ends sit on descriptors 3 and 4.
QStringList CdpPipe::arguments() const {
    QStringList args{QStringLiteral("--remote-debugging-pipe")};
#ifdef Q_OS_WIN
    // The child's read end first; the handle values as decimal numbers.
    args << QStringLiteral("--remote-debugging-io-pipes=%1,%2")
                .arg(reinterpret_cast<quintptr>(win_->child_read))
                .arg(reinterpret_cast<quintptr>(win_->child_write));
#endif
    return args;
}

#ifdef Q_OS_WIN
void CdpPipe::attach_to(QProcess::CreateProcessArguments* args) {
    Win& w = *win_;
    const STARTUPINFOW base = *args->startupInfo;
    DWORD count = 0;
    auto add = [&](HANDLE h) {
        if (!h || h == INVALID_HANDLE_VALUE) return;
        // Standard output and error often share one handle, which is to be listed once.
        for (DWORD i = 0; i < count; ++i)
            if (w.inherit[i] == h) return;
        w.inherit[count++] = h;
    };
    add(w.child_read);
    add(w.child_write);
    // With a handle list the child inherits nothing outside it, so redirected standard streams
    // must be listed too.
    if (base.dwFlags & STARTF_USESTDHANDLES) {
        add(base.hStdInput);
        add(base.hStdOutput);
        add(base.hStdError);
    }
    SIZE_T size = 0;
    // This call is expected to fail; it only reports the size of buffer the list needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    w.attributes.assign(size, 0);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(w.attributes.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    w.attributes_ready = true;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, w.inherit,
                                   count * sizeof(HANDLE), nullptr, nullptr))
        return;
    // The settings already in the startup record are kept, and cb must give the extended size for
    // the attribute list to be honoured.
    w.startup = {};
    w.startup.StartupInfo = base;
    w.startup.StartupInfo.cb = sizeof(STARTUPINFOEXW);
    w.startup.lpAttributeList = list;
    args->startupInfo = &w.startup.StartupInfo;
    args->flags |= EXTENDED_STARTUPINFO_PRESENT;
    // The list works only with inheritance switched on; it then narrows inheritance to the handles
    // named.
    args->inheritHandles = true;
}
#else
void CdpPipe::install_in_child(int read_fd, int write_fd) noexcept {
    // dup2 leaves the copies without close-on-exec; both ends were put at 10 or above.
    if (read_fd >= 0) ::dup2(read_fd, 3);
    if (write_fd >= 0) ::dup2(write_fd, 4);
}
#endif

// As long as this process holds copies of Chrome's ends, reading would not report the end of the
// pipe after Chrome quits. It can run repeatedly, as close_handles() uses it on Windows.
void CdpPipe::child_started() {
#ifdef Q_OS_WIN
    Win& w = *win_;
    if (w.child_read) CloseHandle(w.child_read);
    if (w.child_write) CloseHandle(w.child_write);
    w.child_read = w.child_write = nullptr;
    if (w.attributes_ready)
        DeleteProcThreadAttributeList(
            reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(w.attributes.data()));
    w.attributes_ready = false;
#else
    close_fd(child_read_);
    close_fd(child_write_);
#endif
}

void CdpPipe::start_reading() {
    // A pipe starts once: after it has ended it cannot be opened again.
    if (open_ || ended_) return;
#ifdef Q_OS_WIN
    Win& w = *win_;
    if (!w.read || !w.write) return;
    open_ = true;
    w.thread = CreateThread(nullptr, 0, &Win::reader_main, this, 0, nullptr);
    // The end is queued, so the end handler runs after the caller has finished opening.
    if (!w.thread) end_later();
#else
    if (read_ < 0 || write_ < 0) return;
    open_ = true;
    read_notifier_ = std::make_unique<QSocketNotifier>(read_, QSocketNotifier::Read);
    QObject::connect(read_notifier_.get(), &QSocketNotifier::activated, &context_, [this] {
        if (!open_) return;
        // Bytes that came with the end of the pipe are dispatched before end(), which clears the
        // input buffer.
        const bool alive = read_available();
        dispatch();
        if (!alive) end();
    });
    write_notifier_ = std::make_unique<QSocketNotifier>(write_, QSocketNotifier::Write);
    // An idle pipe is nearly always writable, so the notifier would fire without pause; flush()
    // enables it only while output is waiting.
    write_notifier_->setEnabled(false);
    QObject::connect(write_notifier_.get(), &QSocketNotifier::activated, &context_,
                     [this] { flush(); });
#endif
}

// Messages are separated by a NUL byte, so the text must contain none. On Windows this blocks
// until all is written; elsewhere true means queued, not yet delivered.
bool CdpPipe::write_message(std::string_view json) {
    if (!open_ || ended_) return false;
#ifdef Q_OS_WIN
    QByteArray bytes(json.data(), static_cast<qsizetype>(json.size()));
    bytes.append('\0');
    qsizetype done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        const DWORD part = static_cast<DWORD>(std::min<qsizetype>(bytes.size() - done, 1 << 20));
        if (!WriteFile(win_->write, bytes.constData() + done, part, &n, nullptr) || n == 0) {
            end_later();
            return false;
        }
        done += n;
    }
    return true;
#else
    // Appended behind anything still unsent, which keeps the messages whole and in order.
    out_.append(json.data(), static_cast<qsizetype>(json.size()));
    out_.append('\0');
    flush();
    return true;
#endif
}

#ifndef Q_OS_WIN
void CdpPipe::flush() {
    if (!open_ || write_ < 0) return;
    // out_head_ marks what has been sent, which avoids shifting the buffer after each partial
    // write. If 65536 bytes of a 3 MiB message fit, the head stands at 65536 and the notifier
    // resumes there.
    while (out_head_ < out_.size()) {
        const qsizetype left = out_.size() - out_head_;
        const ssize_t n =
            write_without_sigpipe(write_, out_.constData() + out_head_,
                                  static_cast<size_t>(std::min<qsizetype>(left, 1 << 20)));
        if (n > 0) {
            out_head_ += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (write_notifier_) write_notifier_->setEnabled(true);
            return;
        }
        // The browser's end is closed: the connection ends (on the next turn of the event
        // loop, not inside the caller's send).
        out_.clear();
        out_head_ = 0;
        if (write_notifier_) write_notifier_->setEnabled(false);
        end_later();
        return;
    }
    out_.clear();
    out_head_ = 0;
    if (write_notifier_) write_notifier_->setEnabled(false);
}

// True means the pipe is drained but alive; false means its end or a read error. Either way the
// bytes read so far are in in_.
bool CdpPipe::read_available() {
    char buf[READ_CHUNK];
    for (;;) {
        const ssize_t n = ::read(read_, buf, sizeof buf);
        if (n > 0) {
            on_bytes(buf, static_cast<qsizetype>(n));
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}
#endif

void CdpPipe::on_bytes(const char* data, qsizetype size) {
    if (!open_) return;
    in_.append(data, size);
}

void CdpPipe::dispatch() {
    // The state is kept in members and read afresh after every handler: a handler may wait
    // for an answer in an event loop of its own, which reads and delivers the next
    // messages in the meantime.
    while (open_) {
        // With "{a}", NUL, "{b" in the buffer, the NUL is at 3, "{a}" is delivered and both
        // positions become 4. The next search fails: the first 4 bytes are removed, "{b" remains
        // and in_scan_ is 2, so those bytes are not searched again.
        const qsizetype nul = in_.indexOf('\0', in_scan_);
        if (nul < 0) {
            in_scan_ = in_.size();
            if (in_head_ > 0) {
                in_.remove(0, in_head_);
                in_scan_ -= in_head_;
                in_head_ = 0;
            }
            // The limit applies to an unfinished message, since finished ones were removed just
            // above.
            if (in_.size() > max_message_bytes_) end();
            return;
        }
        const QByteArray message = in_.mid(in_head_, nul - in_head_);
        // Both positions move past the message before its handler runs; otherwise a nested
        // dispatch() would deliver it again.
        in_head_ = nul + 1;
        in_scan_ = in_head_;
        if (message_handler_) message_handler_(message);
    }
}

void CdpPipe::peer_exited() {
    if (!open_) return;
#ifndef Q_OS_WIN
    // What the browser wrote before it exited is still in the pipe.
    read_available();
    dispatch();
#endif
    // Does nothing if a handler or the size limit has already ended the pipe during dispatch().
    end();
}

void CdpPipe::end() {
    if (!open_ || ended_) return;
    // Both flags are set before the handler is called, so it runs at most once, even if it calls
    // back into the pipe.
    ended_ = true;
    open_ = false;
    close_handles();
    if (end_handler_) end_handler_();
}

// Lets a failed write return to its caller before the end handler runs. Several queued ends are
// harmless, as end() acts only on the first.
void CdpPipe::end_later() {
    QMetaObject::invokeMethod(
        &context_, [this] { end(); }, Qt::QueuedConnection);
}

// Unlike end(), this tells nobody; CdpConnection::abort() handles the disconnect itself.
void CdpPipe::close() {
    open_ = false;
    ended_ = true;
    close_handles();
}

void CdpPipe::close_handles() {
#ifdef Q_OS_WIN
    Win& w = *win_;
    // Chrome quits when its input closes, which ends the reader's ReadFile; a read that
    // still blocks is cancelled.
    w.stopping.store(true);
    if (w.write) CloseHandle(w.write);
    w.write = nullptr;
    // A cancel has no effect if the thread is just between two reads, so it is repeated every 50
    // ms until the thread is gone. Only then may its read handle be closed.
    if (w.thread) {
        while (WaitForSingleObject(w.thread, 50) != WAIT_OBJECT_0) CancelSynchronousIo(w.thread);
        CloseHandle(w.thread);
        w.thread = nullptr;
    }
    if (w.read) CloseHandle(w.read);
    w.read = nullptr;
    child_started();
#else
    // Notifiers are only switched off here: this may run inside their own signal.
    if (read_notifier_) read_notifier_->setEnabled(false);
    if (write_notifier_) write_notifier_->setEnabled(false);
    close_fd(read_);
    close_fd(write_);
    close_fd(child_read_);
    close_fd(child_write_);
    out_.clear();
    out_head_ = 0;
#endif
    // Unfinished input is dropped. A dispatch() further up the stack stops at its next test of
    // open_, so it does not use the reset positions.
    in_.clear();
    in_head_ = in_scan_ = 0;
}

}  // namespace browser
