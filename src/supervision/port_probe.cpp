/*
 * Tests whether a server accepts TCP connections, in a blocking and a polled form. PortProbe
 * creates a socket, builds the address and connects in one call. ProbeConnection borrows the
 * socket and address steps from PortProbe, starts the connect in Open and then reports progress
 * through repeated Check calls, keeping an unaccepted connection for later questions. The
 * remaining functions convert ports, parse a Winsock version setting and translate error codes
 * into text.
 */
#include "supervision/port_probe.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "base/text.h"
#include "platform/network.h"
#include "supervision/c_protocol.h"

namespace tamix {
namespace {

// Swaps the two bytes on little-endian machines: port 80 is 0x0050 and becomes 0x5000.
uint16_t ToNetworkOrder(uint16_t value) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<uint16_t>((value >> 8) | (value << 8));
    }
    return value;
}

}  // namespace

bool PortProbe::ProbePort(const std::string& host, int32_t port) {
    if (port < 1 || port > 65535) {
        return false;
    }
    const int32_t s = CreateTcpSocket();
    const int32_t rc = ConnectSocket(s, host, port);
    network_.CloseSocket(s);
    return rc == 0;
}

int32_t PortProbe::CreateTcpSocket() {
    // Family 0 leaves the choice to the system, 1 is a stream socket and 6 is TCP. AddressFor
    // later asks the socket which family it got.
    const int32_t s = CreateSocket(0, 1, 6);
    return s == platform::kInvalidSocket ? -1 : s;
}

int32_t PortProbe::CreateSocket(int32_t family, int32_t type, int32_t protocol) {
    return network_.Socket(family, type, protocol);
}

int32_t PortProbe::ConnectSocket(int32_t s, const std::string& host, int32_t port) {
    platform::SockAddrIn address;
    if (!AddressFor(s, host, port, address)) {
        return -1;
    }
    return network_.Connect(s, address) == 0 ? 0 : -1;
}

bool PortProbe::AddressFor(int32_t s, const std::string& host, int32_t port, platform::SockAddrIn& address) {
    // Creation reports failure as -1, so this test also catches a socket that was never made.
    if (!(s > 0) || host.empty() || port < 1 || port > 65535) {
        return false;
    }
    try {
        // Stays 0 if the protocol query fails; the address is still built then.
        int32_t family = 0;
        {
            CProtocol protocol(&network_);
            int32_t socket = s;
            if (protocol.GetBySocketHandle(socket)) {
                family = protocol.AddressFamily();
            }
        }
        // The address is written only after the name has resolved, so a false result leaves the
        // caller's structure untouched.
        const uint32_t addr = ResolveHost(host);
        if (addr == platform::kAddrNone) {
            return false;
        }
        address.Family = static_cast<int16_t>(family);
        // The signed detour keeps the bits: 50000 becomes -15536, is cast back to 50000 (0xC350)
        // and is swapped to 0x50C3.
        address.PortNetworkOrder = ToNetworkOrder(static_cast<uint16_t>(PortToInteger(port)));
        address.AddrNetworkOrder = addr;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Leaves one of three states for Check: failed, connected, or pending with both flags false. It
// reports nothing itself, so a bad port or an unknown host shows up as Silent at the next Check.
void ProbeConnection::Open(const std::string& host, int32_t port, int64_t nowMs) {
    if (socket_ >= 0 && !failed_ && host == host_ && port == port_) {
        // The earlier connection is still out: watch it instead of adding one. Its 2 s count from
        // its own start, so a server known to be stuck is found silent again at once.
        return;
    }
    Close();
    host_ = host;
    port_ = port;
    // Assumed failed until the connect is under way, so each early return below already leaves the
    // right state.
    failed_ = true;
    connected_ = false;
    connectStartMs_ = nowMs;
    if (port < 1 || port > 65535) {
        return;
    }
    socket_ = probe_.CreateTcpSocket();
    platform::SockAddrIn address;
    if (!probe_.AddressFor(socket_, host, port, address)) {
        return;
    }
    switch (network_.StartConnect(socket_, address)) {
        case platform::ConnectProgress::Connected:
            connected_ = true;
            failed_ = false;
            break;
        case platform::ConnectProgress::Pending:
            failed_ = false;
            break;
        case platform::ConnectProgress::Failed:
            break;
    }
}

// Polls without waiting. Silent does not always end the connection: after a mere timeout the
// socket stays open, and a later Check can still return Answered. When the outcome has closed the
// connection, call Open again before the next Check.
ProbeConnection::Outcome ProbeConnection::Check(int64_t nowMs) {
    if (failed_) {
        Close();
        return Outcome::Silent;
    }
    if (!connected_) {
        switch (network_.ConnectProgressOf(socket_)) {
            case platform::ConnectProgress::Connected:
                // Leaves the inner switch only, so acceptance by the server is examined in this
                // same call.
                connected_ = true;
                break;
            case platform::ConnectProgress::Failed:
                Close();
                return Outcome::Silent;
            case platform::ConnectProgress::Pending:
                // The longer limit is tested first because it also satisfies the shorter one. A
                // pending connect gives Waiting at 1999 ms, Silent with the socket kept at 2000
                // ms, and Silent with the socket closed at 21000 ms.
                if (nowMs - connectStartMs_ >= kConnectLimitMs) {
                    Close();
                    return Outcome::Silent;
                }
                // A full accept queue drops the handshake; the connect stays out as the one probe.
                return nowMs - connectStartMs_ >= kAcceptWithinMs ? Outcome::Silent : Outcome::Waiting;
        }
    }
    // A completed handshake is not yet an answer, since the system can complete it while the
    // server program hangs. What counts is whether the server has taken the connection from its
    // queue.
    switch (network_.PeerTakingOf(socket_)) {
        case platform::PeerTaking::Accepted:
            Close();
            return Outcome::Answered;
        case platform::PeerTaking::Lost:
            Close();
            return Outcome::Silent;
        case platform::PeerTaking::Queued:
            break;
    }
    // Kept open: closing would not take it out of the server's queue, and a new one would add to it.
    return nowMs - connectStartMs_ >= kAcceptWithinMs ? Outcome::Silent : Outcome::Waiting;
}

// Resetting both fields makes a second call do nothing, so the destructor can follow an explicit
// Close. The host and port remain, but Open reuses them only while a socket is held.
void ProbeConnection::Close() {
    if (socket_ >= 0 || failed_) {
        network_.CloseSocket(socket_);
    }
    socket_ = -1;
    failed_ = false;
    connected_ = false;
}

uint32_t PortProbe::ResolveHost(const std::string& host) {
    // Dotted addresses are handled first, so they need no name lookup. Spaces are trimmed just for
    // the lookup.
    const uint32_t parsed = network_.InetAddr(host);
    if (parsed != platform::kAddrNone) {
        return parsed;
    }
    const auto bytes = network_.LookupHost(std::string(base::Trim(host, base::kSpace)));
    if (!bytes) {
        return platform::kAddrNone;
    }
    uint32_t addr = 0;
    // The bytes are already in network order and are copied without swapping; memcpy also avoids
    // any alignment demand on the source.
    std::memcpy(&addr, bytes->data(), sizeof addr);
    return addr;
}

int16_t PortToInteger(int32_t port) {
    if (port < 0 || port > 65535) {
        throw std::overflow_error("port out of range");
    }
    // Values up to 32767 stay as they are; above that 65536 is subtracted, so 32768 gives -32768
    // and 65535 gives -1.
    return static_cast<int16_t>(port > 32767 ? port - 65536 : port);
}

// Both "257" and "&H101" give 257. Surrounding spaces are dropped, but tabs, signs and inner
// spaces make the result nullopt.
std::optional<uint16_t> ParseWinsockVersion(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    int base = 10;
    // A bare "&H" has no digits, so it is not taken as hexadecimal and fails at the ampersand in
    // the loop.
    if (text.size() > 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Six digits at most keep the sum below 2^24 even in hexadecimal, so the 32-bit value cannot
    // overflow before the range check.
    if (text.empty() || text.size() > 6) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
    }
    if (value > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

// Takes a Winsock error number and returns a fixed English sentence. Codes without an entry, 0
// included, get the default text.
std::string WinsockErrorText(int32_t code) {
    switch (code) {
        case 10004:
            return "Interrupted function call.";
        case 10013:
            return "Permission denied.";
        case 10014:
            return "Bad address.";
        case 10022:
            return "Invalid argument.";
        case 10024:
            return "Too many open files.";
        case 10035:
            return "Resource temporarily unavailable.";
        case 10036:
            return "Operation now in progress.";
        case 10037:
            return "Operation already in progress.";
        case 10038:
            return "Socket operation on nonsocket.";
        case 10039:
            return "Destination address required.";
        case 10040:
            return "Message too long.";
        case 10041:
            return "Protocol wrong type for socket.";
        case 10042:
            return "Bad protocol option.";
        case 10043:
            return "Protocol not supported.";
        case 10044:
            return "Socket type not supported.";
        case 10045:
            return "Operation not supported.";
        case 10046:
            return "Protocol family not supported.";
        case 10047:
            return "Address family not supported by protocol family.";
        case 10048:
            return "Address already in use.";
        case 10049:
            return "Cannot assign requested address.";
        case 10050:
            return "Network is down.";
        case 10051:
            return "Network is unreachable.";
        case 10052:
            return "Network dropped connection on reset.";
        case 10053:
            return "Software caused connection abort.";
        case 10054:
            return "Connection reset by peer.";
        case 10055:
            return "No buffer space available.";
        case 10056:
            return "Socket is already connected.";
        case 10057:
            return "Socket is not connected.";
        case 10058:
            return "Cannot send after socket shutdown.";
        case 10060:
            return "Connection timed out.";
        case 10061:
            return "Connection refused.";
        case 10064:
            return "Host is down.";
        case 10065:
            return "No route to host.";
        case 10067:
            return "Too many processes.";
        case 10091:
            return "Network subsystem is unavailable.";
        case 10092:
            return "Winsock.dll version out of range.";
        case 10093:
            return "Successful WSAStartup not yet performed.";
        case 10101:
            return "Graceful shutdown in progress.";
        case 10107:
            return "System call failure.";
        case 10109:
            return "Class type not found.";
        // The 11001 to 11004 group comes from host name lookup rather than from socket calls.
        case 11001:
            return "Host not found.";
        case 11002:
            return "Nonauthoritative host not found.";
        case 11003:
            return "This is a nonrecoverable error.";
        case 11004:
            return "Valid name, no data record of requested type.";
        default:
            return "Unknown error.";
    }
}

}  // namespace tamix
