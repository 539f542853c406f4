/*
 * Posts web requests through libcurl's event-driven interface, for an event loop to drive. Post
 * hands a transfer to the multi handle; libcurl then says through SocketCallback which sockets
 * epoll_ should watch, and through TimerCallback when it next wants a call. The loop waits on
 * Waitable and MsUntilService, then calls Service, which passes events and timeouts to libcurl and
 * ends in CollectDone, where finished transfers are removed and their Done callbacks run.
 * transfers_ owns each running transfer under the id Post returned.
 */
#include "platform/linux/curl_web_poster.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <vector>

#include "base/monotonic.h"
#include "curl_loader/curl_library.h"

namespace platform {

// libcurl keeps pointers to headers and error, not copies, so both must outlive the easy handle;
// the unique_ptr keeps error at one address.
struct CurlWebPoster::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    Done done;
    char error[CURL_ERROR_SIZE] = {};
};

namespace {

// The answer's body is not wanted.
size_t Discard(char*, size_t size, size_t count, void*) {
    // Returning less than was offered would make libcurl abort the transfer with a write error.
    return size * count;
}

CURLM* Multi(void* multi) {
    return multi;  // CURLM is void here
}

}  // namespace

// Made here and not in Post, so that the loop can watch Waitable before the first post.
CurlWebPoster::CurlWebPoster() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {}

CurlWebPoster::~CurlWebPoster() {
    // Transfers go before the multi handle they belong to, and epoll_ last, since libcurl may
    // still call SocketCallback meanwhile. Their Done callbacks are not called.
    while (!transfers_.empty()) {
        Remove(transfers_.begin()->first);
    }
    if (multi_ != nullptr) {
        curl_->multi_cleanup(Multi(multi_));
    }
    if (epoll_ >= 0) {
        ::close(epoll_);
    }
}

base::Waitable CurlWebPoster::Waitable() {
    return base::Waitable(epoll_);
}

// On failure returns 0 with error set, and done is never called; real ids start at 1.
uint64_t CurlWebPoster::Post(const WebRequest& request, Done done, std::string& error) {
    if (multi_ == nullptr) {
        // Made on the first post: a launcher without a webhook never loads libcurl.
        curl_ = curl_loader::Curl(error);
        if (curl_ == nullptr) {
            return 0;
        }
        multi_ = epoll_ < 0 ? nullptr : curl_->multi_init();
        if (multi_ == nullptr) {
            error = "libcurl could not be started";
            return 0;
        }
        curl_->multi_setopt(Multi(multi_), CURLMOPT_SOCKETFUNCTION, &CurlWebPoster::SocketCallback);
        curl_->multi_setopt(Multi(multi_), CURLMOPT_SOCKETDATA, this);
        curl_->multi_setopt(Multi(multi_), CURLMOPT_TIMERFUNCTION, &CurlWebPoster::TimerCallback);
        curl_->multi_setopt(Multi(multi_), CURLMOPT_TIMERDATA, this);
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->easy = curl_->easy_init();
    if (transfer->easy == nullptr) {
        error = "libcurl could not make a transfer";
        return 0;
    }
    CURL* easy = transfer->easy;
    transfer->headers = curl_->slist_append(nullptr, ("Content-Type: " + request.contentType).c_str());
    curl_->easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // The size goes first: COPYPOSTFIELDS then copies that many bytes, zeros included, instead of
    // stopping at the first zero.
    curl_->easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    curl_->easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    curl_->easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
    curl_->easy_setopt(easy, CURLOPT_USERAGENT, "tamix-launcher");
    curl_->easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
    curl_->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeoutMs));
    curl_->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
    curl_->easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
    const uint64_t id = nextId_++;
    curl_->easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
    transfer->done = std::move(done);
    // libcurl may call TimerCallback from in here, which sets dueMs_ and so gets Service called.
    // The transfer is not in transfers_ yet, so a failure is cleaned up by hand.
    if (curl_->multi_add_handle(Multi(multi_), easy) != CURLM_OK) {
        curl_->slist_free_all(transfer->headers);
        curl_->easy_cleanup(easy);
        error = "libcurl could not start the transfer";
        return 0;
    }
    transfers_.emplace(id, std::move(transfer));
    return id;
}

// The easy handle leaves the multi handle before it is freed, and its header list is freed after
// it. An unknown id does nothing, so cancelling a finished transfer has no effect.
void CurlWebPoster::Remove(uint64_t id) {
    auto found = transfers_.find(id);
    if (found == transfers_.end()) {
        return;
    }
    curl_->multi_remove_handle(Multi(multi_), found->second->easy);
    curl_->easy_cleanup(found->second->easy);
    curl_->slist_free_all(found->second->headers);
    transfers_.erase(found);
}

void CurlWebPoster::Cancel(uint64_t id) {
    Remove(id);
}

int CurlWebPoster::SocketCallback(void*, int socket, int what, void* self, void*) {
    auto& poster = *static_cast<CurlWebPoster*>(self);
    if (what == CURL_POLL_REMOVE) {
        if (poster.sockets_.erase(socket) > 0) {
            ::epoll_ctl(poster.epoll_, EPOLL_CTL_DEL, socket, nullptr);
        }
        return 0;
    }
    epoll_event event{};
    event.events = (what == CURL_POLL_IN || what == CURL_POLL_INOUT ? uint32_t{EPOLLIN} : 0u) |
                   (what == CURL_POLL_OUT || what == CURL_POLL_INOUT ? uint32_t{EPOLLOUT} : 0u);
    event.data.fd = socket;
    // sockets_ remembers what epoll_ holds: the first report adds a socket, a later one changes
    // its events, as from CURL_POLL_OUT to CURL_POLL_IN.
    const bool known = poster.sockets_.count(socket) > 0;
    ::epoll_ctl(poster.epoll_, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, socket, &event);
    poster.sockets_[socket] = event.events;
    return 0;
}

int CurlWebPoster::TimerCallback(void*, long timeoutMs, void* self) {
    auto& poster = *static_cast<CurlWebPoster*>(self);
    // A timeout of 0 is due at once and a negative one clears the timer; Service does the acting.
    poster.dueMs_ = timeoutMs < 0 ? -1 : base::MonotonicMs() + timeoutMs;
    return 0;
}

std::optional<int64_t> CurlWebPoster::MsUntilService() {
    if (transfers_.empty() || dueMs_ < 0) {
        return std::nullopt;
    }
    return std::max<int64_t>(0, dueMs_ - base::MonotonicMs());
}

void CurlWebPoster::Service() {
    if (multi_ == nullptr) {
        return;
    }
    int running = 0;
    epoll_event events[16];
    const int count = ::epoll_wait(epoll_, events, 16, 0);
    for (int i = 0; i < count; ++i) {
        const int flags = ((events[i].events & EPOLLIN) ? CURL_CSELECT_IN : 0) |
                          ((events[i].events & EPOLLOUT) ? CURL_CSELECT_OUT : 0) |
                          ((events[i].events & (EPOLLERR | EPOLLHUP)) ? CURL_CSELECT_ERR : 0);
        curl_->multi_socket_action(Multi(multi_), events[i].data.fd, flags, &running);
    }
    if (dueMs_ >= 0 && base::MonotonicMs() >= dueMs_) {
        // Cleared before the call, because libcurl may set its next timer from inside it and
        // clearing afterwards would lose that.
        dueMs_ = -1;
        curl_->multi_socket_action(Multi(multi_), CURL_SOCKET_TIMEOUT, 0, &running);
    }
    CollectDone();
}

void CurlWebPoster::CollectDone() {
    std::vector<std::pair<Done, WebResult>> finished;
    int left = 0;
    while (CURLMsg* message = curl_->multi_info_read(Multi(multi_), &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        void* data = nullptr;
        curl_->easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &data);
        const uint64_t id = reinterpret_cast<uintptr_t>(data);
        auto found = transfers_.find(id);
        if (found == transfers_.end()) {
            continue;
        }
        WebResult result;
        // An HTTP error status still counts as an answer: a 404 gives status 404 and no error.
        if (message->data.result == CURLE_OK) {
            long status = 0;
            curl_->easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            result.status = static_cast<int>(status);
        } else {
            result.error = found->second->error[0] != '\0' ? found->second->error
                                                           : curl_->easy_strerror(message->data.result);
        }
        // Taken out before Remove frees the transfer; message is not valid after that either.
        finished.emplace_back(std::move(found->second->done), std::move(result));
        Remove(id);
    }
    // Outside the loop over curl's messages: a callback may post again.
    for (auto& [done, result] : finished) {
        if (done) {
            done(result);
        }
    }
}

}  // namespace platform
