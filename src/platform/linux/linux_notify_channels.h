#pragma once
#include <memory>

#include "platform/notify_channels.h"

namespace platform {

// The notifications' channels on Linux. The service manager and the journal read NOTIFY_SOCKET,
// WATCHDOG_USEC, WATCHDOG_PID, JOURNAL_STREAM and INVOCATION_ID when they are made; the service
// manager then removes its three from the environment, so the processes started later do not
// inherit them.
std::unique_ptr<WebPoster> MakeLinuxWebPoster();
std::unique_ptr<CommandRunner> MakeLinuxCommandRunner();
std::unique_ptr<ServiceManager> MakeLinuxServiceManager();
// socketPath: the journal's native socket (tests name their own).
std::unique_ptr<Journal> MakeLinuxJournal(const std::string& socketPath = "/run/systemd/journal/socket");

// The notify socket's address as the service manager hands it: a path, or "@name" for an abstract
// socket. Sends one datagram; false when it could not.
bool SendDatagram(const std::string& address, const std::string& data);

}  // namespace platform
