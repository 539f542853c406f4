#pragma once
#include <map>
#include <memory>

#include "platform/notify_channels.h"

namespace curl_loader {
struct CurlLibrary;
}

namespace platform {

// WebPoster on libcurl's multi interface: its sockets in one epoll set (the one waitable the loop
// watches) and its timer as MsUntilService(). Only http and https; no redirects followed. libcurl is
// loaded on the first post.
class CurlWebPoster : public WebPoster {
  public:
    CurlWebPoster();
    ~CurlWebPoster() override;
    CurlWebPoster(const CurlWebPoster&) = delete;
    CurlWebPoster& operator=(const CurlWebPoster&) = delete;

    uint64_t Post(const WebRequest& request, Done done, std::string& error) override;
    void Cancel(uint64_t id) override;
    base::Waitable Waitable() override;
    void Service() override;
    std::optional<int64_t> MsUntilService() override;

  private:
    struct Transfer;
    static int SocketCallback(void* easy, int socket, int what, void* self, void* socketData);
    static int TimerCallback(void* multi, long timeoutMs, void* self);
    void CollectDone();
    void Remove(uint64_t id);

    const curl_loader::CurlLibrary* curl_ = nullptr;  // set with multi_
    void* multi_ = nullptr;
    int epoll_ = -1;
    int64_t dueMs_ = -1;  // the multi handle's timer, -1 when none
    std::map<int, uint32_t> sockets_;
    std::map<uint64_t, std::unique_ptr<Transfer>> transfers_;
    uint64_t nextId_ = 1;
};

}  // namespace platform
